// The service's decoding of what clients send: the request reader (head, lengths, chunked bodies) fed in
// pieces, then the decoders a route applies to a body: a form, a JSON document (alone and as an upload),
// a base64 upload, and the readers of invoice values. Bodies may be large and deep enough to reach what a
// million nested brackets or a 60,000-digit amount would exercise.
#include <httplib.h>
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/codecs.h"
#include "common/json_text.h"
#include "invoice/invoice_text.h"
#include "invoice/qr_text.h"
#include "server/form_body.h"
#include "server/invoice_upload.h"
#include "server/request_reader.h"

using namespace quillet;

namespace {

// A header line named Transfer-Encoding in any case; "Transfer-Encoding!" (a legal token) is another
// header, which the reader rightly passes on.
bool HasTransferEncoding(std::string head) {
  for (char& c : head) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return head.find("\ntransfer-encoding:") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the piece size, so requests arrive whole or split at every kind of boundary.
  size_t piece = size_t(data[0] % 64) + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  server::RequestLimits limits;
  limits.maxHeadBytes = 4096;
  limits.maxHeaderCount = 16;
  limits.maxBodyBytes = size_t(1) << 20;
  server::RequestReader reader(limits);
  size_t offset = 0;
  int requests = 0;
  while (offset < input.size() && requests < 8) {
    size_t used = reader.Feed(input.substr(offset, std::min(piece, input.size() - offset)));
    offset += used;
    if (reader.state() == server::RequestReader::State::Refused) break;
    if (reader.state() == server::RequestReader::State::Complete) {
      const std::string& request = reader.request();
      size_t head = request.find("\r\n\r\n");
      if (head == std::string::npos || HasTransferEncoding(request.substr(0, head + 2))) __builtin_trap();
      std::string_view body = std::string_view(request).substr(head + 4);
      if (body.size() > limits.maxBodyBytes) __builtin_trap();
      reader.header("Content-Type");
      server::ParseForm(body);
      rapidjson::Document json;
      ParseJsonText(json, body);
      httplib::Request upload;
      upload.body = std::string(body);
      httplib::Response answer;
      server::ReadInvoiceUpload(upload, answer);
      Base64Decode(body);
      NormalizeAmount(body);
      NormalizeDate(body);
      ParseInvoiceQr(body);
      reader.Reset();
      ++requests;
    } else if (used == 0) {
      break;
    }
  }
  return 0;
}
