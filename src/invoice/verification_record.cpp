/*
 * Turns the service's JSON into a VerificationRecord, that into the library's ExtractedInvoice,
 * and writes the outcome of a reply to the library. The three steps are separate calls: the caller
 * passes the record to LibraryCopyOf and its result to RecordInLibrary. Unset fields stay
 * distinguishable in the record but become empty texts in the library copy.
 */
#include "invoice/verification_record.h"

#include "invoice/invoice_text.h"
#include "invoice/record_list.h"
#include "library/invoice_index.h"
#include "library/local_store.h"
#include "service/reply.h"

namespace quillet {
namespace {

// The type is checked first, so a fraction, a boolean or null gives no value; an integer 1234
// reads as "1234".
std::optional<std::string> NumberOrText(const rapidjson::Value& o, const char* key) {
  const rapidjson::Value* v = Member(o, key);
  if (!v || !(v->IsString() || v->IsInt64() || v->IsUint64())) return std::nullopt;
  return StringOrIntegerMember(o, key);
}

// Both forms end as text: the number 12.5 becomes "12.50", while a text goes through
// NormalizeAmount.
std::optional<std::string> Amount(const rapidjson::Value& o, const char* key) {
  const rapidjson::Value* v = Member(o, key);
  if (!v) return std::nullopt;
  if (v->IsString()) return NormalizeAmount(std::string_view(v->GetString(), v->GetStringLength()));
  if (v->IsNumber()) return AmountText(v->GetDouble());
  return std::nullopt;
}

// The first of the keys that is present.
template <typename Read>
auto EitherOf(const rapidjson::Value& o, const char* key, const char* otherKey, Read read) {
  // The test is whether read yields a value, so a first key of an unusable type also falls back to
  // the second.
  auto value = read(o, key);
  return value ? value : read(o, otherKey);
}

std::string Or(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

VerificationRecord ReadVerificationRecord(const rapidjson::Value& o) {
  VerificationRecord r;
  if (!o.IsObject()) return r;
  auto text = [&](const char* key) { return StringMember(o, key); };
  r.id = Int64Member(o, "id");
  r.region = text("dq");
  r.useType = EitherOf(o, "fpUseType", "fpzl", StringMember);
  r.checkState = int(Int64Member(o, "sfcy").value_or(0));
  // Comparing an optional with 1 is false when the member is missing, so an absent flag reads as
  // not voided.
  r.voided = Int64Member(o, "sfzf") == 1;
  r.reversed = Int64Member(o, "sfhc") == 1;
  r.checkTime = text("cytime");
  r.checkMessage = text("sfcymessage");
  r.resultLink = text("cyFile");
  r.invoiceCode = text("fpdm");
  r.invoiceNumber = NumberOrText(o, "fphm");
  r.issueDate = text("kprq");
  r.amount = Amount(o, "je");
  r.tax = Amount(o, "se");
  // A record's total is "jshjxx"; an extraction's invoice calls it "jshj".
  r.totalWithTax = EitherOf(o, "jshjxx", "jshj", Amount);
  r.totalInWords = text("jshjdx");
  r.checkCode = text("jym");
  r.machineNumber = text("jqbh");
  r.cipher = text("mm");
  r.remarks = EitherOf(o, "remarks", "bz", StringMember);
  r.buyer = {text("gfmc"), text("gfsh"), text("gfdzdh"), text("gfyhzh")};
  r.seller = {text("xfmc"), text("xfsh"), text("xfdzdh"), text("xfyhzh")};
  return r;
}

std::optional<ExtractedInvoice> LibraryCopyOf(const std::string& md5, int64_t recordId, const VerificationRecord& r) {
  // Past this check the number is set and not empty, which makes the dereference below valid.
  if (Or(r.invoiceNumber).empty()) return std::nullopt;
  ExtractedInvoice e;
  e.md5 = md5;
  e.recordId = recordId;
  e.kind = Or(r.useType);
  e.code = Or(r.invoiceCode);
  e.number = *r.invoiceNumber;
  e.issueDate = NormalizeDate(Or(r.issueDate));
  e.sellerName = Or(r.seller.name);
  e.sellerTaxNumber = Or(r.seller.taxNumber);
  e.buyerName = Or(r.buyer.name);
  e.buyerTaxNumber = Or(r.buyer.taxNumber);
  e.amount = Or(r.amount);
  e.tax = Or(r.tax);
  e.total = Or(r.totalWithTax);
  e.checkState = r.checkState;
  return e;
}

bool RecordInLibrary(const LocalStore& store, const std::string& md5, const Reply& reply,
                     const std::optional<ExtractedInvoice>& invoice) {
  switch (reply.status) {
    case ReplyStatus::kOk:
      // SetLoadState runs only when there is no invoice or RecordExtracted returned false, so a
      // success without invoice data still marks the file as processed.
      return (invoice && InvoiceIndex(store).RecordExtracted(*invoice)) || store.SetLoadState(md5, 1);
    case ReplyStatus::kRefused:
      return InvoiceIndex(store).RecordFailed(md5, reply.message);
    // Any other status leaves the file's library entry as it was.
    default:
      return false;
  }
}

}  // namespace quillet
