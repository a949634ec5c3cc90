/*
 * Reads printer settings through libcups and hands over finished PDF jobs. Each query builds its
 * own Destinations list, finds the printer in it and copies the answer into a standard type before
 * the list is freed, so no CUPS pointer leaves this code. SubmitPdfJob passes the printer name
 * straight to CUPS and turns to the list only after a refusal, to fetch the printer's state
 * message.
 */
#include "print/cups_printer.h"

#include <cups/cups.h>

namespace quillet {
namespace {

// The destination list with the user's lpoptions applied; freed with the object.
class Destinations {
 public:
  Destinations() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
  ~Destinations() { cupsFreeDests(count_, dests_); }
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;

  // The result points into dests_, so it lives only as long as this object; null when the name is
  // not listed.
  cups_dest_t* Find(const std::string& name) const { return cupsGetDest(name.c_str(), nullptr, count_, dests_); }

 private:
  int count_ = 0;
  cups_dest_t* dests_ = nullptr;
};

// What the printer says of its state (cupsreject -r, a driver's status line); empty when nothing. The
// printer's own URI from the server addresses the request: the name never becomes part of a URL here.
std::string PrinterStateMessage(const std::string& printer) {
  Destinations dests;
  cups_dest_t* dest = dests.Find(printer);
  const char* uri = dest ? cupsGetOption("printer-uri-supported", dest->num_options, dest->options) : nullptr;
  if (!uri || !*uri) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-message");
  // cupsDoRequest frees the request itself, so only the response is deleted below.
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::string message;
  if (ipp_attribute_t* attr = response ? ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT) : nullptr)
    if (const char* text = ippGetString(attr, 0, nullptr)) message = text;
  // The text belongs to the response, so it is copied into message before this.
  ippDelete(response);
  return message;
}

}  // namespace

std::optional<int> PrinterResolution(const std::string& printer) {
  Destinations dests;
  cups_dest_t* dest = dests.Find(printer);
  if (!dest) return std::nullopt;
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (!info) return std::nullopt;
  std::optional<int> dpi;
  ipp_attribute_t* attr = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
  if (attr && ippGetValueTag(attr) == IPP_TAG_RESOLUTION) {
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int x = ippGetResolution(attr, 0, &y, &units);
    const double mean = (x + y) / 2.0;
    // A printer may answer per centimetre: 118 x 118 gives 118 * 2.54 = 299.72, rounded below to
    // 300. Unequal directions are averaged, so 600 x 1200 gives 900.
    const double perInch = units == IPP_RES_PER_CM ? mean * 2.54 : mean;
    // The range test comes before the conversion to int; a zero or absurd value leaves dpi empty,
    // as if the printer had not answered.
    if (perInch >= 1 && perInch <= 10000) dpi = int(perInch + 0.5);
  }
  // attr belongs to info, so it must not be read after this.
  cupsFreeDestInfo(info);
  return dpi;
}

std::optional<std::string> PrinterDefault(const std::string& printer, const std::string& option) {
  Destinations dests;
  cups_dest_t* dest = dests.Find(printer);
  if (!dest) return std::nullopt;
  const char* value = cupsGetOption(option.c_str(), dest->num_options, dest->options);
  if (!value) return std::nullopt;
  return std::string(value);
}

JobSubmission SubmitPdfJob(const std::string& printer, const std::string& pdfPath, const std::string& title,
                           const JobOptions& options) {
  int count = 0;
  cups_option_t* list = nullptr;
  for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
  // Added last because cupsAddOption replaces an option of the same name: a caller's own
  // "document-format" cannot win.
  count = cupsAddOption("document-format", CUPS_FORMAT_PDF, count, &list);
  JobSubmission submission;
  submission.jobId = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(), title.c_str(), count, list);
  if (submission.jobId <= 0) {
    submission.jobId = 0;
    // The status and the reason are taken before PrinterStateMessage, whose own requests overwrite
    // the last CUPS error.
    const ipp_status_t status = cupsLastError();
    submission.unreachable = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_NOT_FOUND ||
                             status == IPP_STATUS_ERROR_DEVICE;
    const char* reason = cupsLastErrorString();
    submission.error = reason && *reason ? reason : "unknown error";
    if (!submission.unreachable) submission.printerMessage = PrinterStateMessage(printer);
  }
  cupsFreeOptions(count, list);
  return submission;
}

}  // namespace quillet
