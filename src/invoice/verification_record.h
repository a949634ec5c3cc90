#pragma once
// A record of the service (/fp/info's `result`) or the invoice of an extraction (/fp/extract's
// `result.invoice`) under English names: the service's pinyin keys are read here and nowhere else on the
// client. And the one place that writes the library's copy of what the service made of a file.
//
// The service writes numbers it must not round as text (a fully digital invoice's 20-digit number) and
// amounts as numbers in a record but as texts in an extraction's invoice; both forms read alike.
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quillet {

class LocalStore;
struct ExtractedInvoice;
struct Reply;

struct RecordParty {
  std::optional<std::string> name, taxNumber, addressPhone, bankAccount;
};

// A member that is missing or of another type is unset.
struct VerificationRecord {
  std::optional<int64_t> id;
  std::optional<std::string> region;   // the code's region, for older kinds' titles
  std::optional<std::string> useType;  // the record's kind ("01", "14", ...), or an extraction's QR kind
  int checkState = 0;                  // 1 agrees, 2 disagrees, anything else: not verified
  bool voided = false;
  bool reversed = false;  // a red-letter invoice cancels it
  std::optional<std::string> checkTime;
  std::optional<std::string> checkMessage;
  std::optional<std::string> resultLink;  // the result page's address (may be empty)
  std::optional<std::string> invoiceCode;
  std::optional<std::string> invoiceNumber;  // a text, or an integer's digits
  std::optional<std::string> issueDate;      // as sent
  // Two decimals from a number; a text as NormalizeAmount gives it.
  std::optional<std::string> amount, tax, totalWithTax;
  std::optional<std::string> totalInWords;
  std::optional<std::string> checkCode, machineNumber, cipher, remarks;
  RecordParty buyer, seller;
};

VerificationRecord ReadVerificationRecord(const rapidjson::Value& object);

// The library's form of the record for the file `md5`; nullopt when the record names no invoice number.
std::optional<ExtractedInvoice> LibraryCopyOf(const std::string& md5, int64_t recordId,
                                              const VerificationRecord& record);

// Records in the library what the service answered for the file `md5`: on success the invoice's data
// (when there is one) and the state "processed", on a refusal the state "failed" with the service's
// reason; nothing for any other answer. True when something was written.
bool RecordInLibrary(const LocalStore& store, const std::string& md5, const Reply& reply,
                     const std::optional<ExtractedInvoice>& invoice);

}  // namespace quillet
