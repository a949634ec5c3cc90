/*
 * Turns a CheckRequest into one flat JSON object, streamed straight into a memory buffer with no
 * document tree in between.
 */
#include "invoice/check_request.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

namespace quillet {

std::string CheckRequestJson(const CheckRequest& r) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"fpdm", r.fpdm},
                                   {"fphm", r.fphm},
                                   {"kprq", r.kprq},
                                   {"jym", r.jym},
                                   {"kpje", r.kpje}}) {
    w.Key(key);
    // The explicit length carries the whole string; the writer escapes quotes and control
    // characters, so a value cannot end its literal early.
    w.String(value.c_str(), rapidjson::SizeType(value.size()));
  }
  w.EndObject();
  return buffer.GetString();
}

}  // namespace quillet
