/*
 * Maps element, tag and custom-data names to the members of InvoiceData and GoodsLine that hold
 * their values. Two tables pair each exact, case-sensitive name with a pointer to member and a
 * rule for normalising the value; the setters scan them and write through the pointer. Header and
 * journey fields keep the first non-empty value, so the order in which a caller reads its sources
 * decides which one wins, while goods line fields are overwritten. The setters' result tells
 * whether the name was recognised, not whether a value was stored.
 */
#include "extract/named_fields.h"

#include "invoice/invoice_kinds.h"
#include "invoice/invoice_text.h"

namespace quillet::extract {
namespace {

// Codes and numbers are short by nature; a longer one is refused like a malformed amount or date.
enum class Kind { Text, Code, Amount, Date };

// A row reaches its string in one of two ways: `text` points straight into InvoiceData, or `text`
// is null and `who` with `party` lead through the buyer or seller. A row with `text` null needs
// both of the others set, as SetHeaderField follows them unchecked.
struct HeaderName {
  const char* name;
  std::string InvoiceData::*text;
  std::string InvoiceParty::*party;
  InvoiceParty InvoiceData::*who;
  Kind kind;
};

// Fills `who` in the rows whose field lies directly in InvoiceData.
constexpr InvoiceParty InvoiceData::*kNone = nullptr;

// Several names may share a field, but a name belongs in one row, since the scan stops at its
// first match. A goods line's name must stay out of this table: ReadTagElement tries the header
// first with all refs joined, so a TaxAmount row here would turn the line taxes "1.00" and "2.00"
// into one header value "1.002.00" and leave the lines without tax.
const HeaderName kHeaderNames[] = {
    {"InvoiceCode", &InvoiceData::code, nullptr, kNone, Kind::Code},
    {"CodeOfInvoice", &InvoiceData::code, nullptr, kNone, Kind::Code},
    {"发票代码", &InvoiceData::code, nullptr, kNone, Kind::Code},
    {"InvoiceNo", &InvoiceData::number, nullptr, kNone, Kind::Code},
    {"NumberOfInvoice", &InvoiceData::number, nullptr, kNone, Kind::Code},
    {"ElectronicInvoiceRailwayETicketNumber", &InvoiceData::number, nullptr, kNone, Kind::Code},
    {"发票号码", &InvoiceData::number, nullptr, kNone, Kind::Code},
    {"IssueDate", &InvoiceData::issueDate, nullptr, kNone, Kind::Date},
    {"DateOfIssue", &InvoiceData::issueDate, nullptr, kNone, Kind::Date},
    {"开票日期", &InvoiceData::issueDate, nullptr, kNone, Kind::Date},
    {"InvoiceCheckCode", &InvoiceData::checkCode, nullptr, kNone, Kind::Code},
    {"IdentifyingCode", &InvoiceData::checkCode, nullptr, kNone, Kind::Code},
    {"校验码", &InvoiceData::checkCode, nullptr, kNone, Kind::Code},
    {"MachineNo", &InvoiceData::machineNumber, nullptr, kNone, Kind::Code},
    {"NumberOfInvoiceMachine", &InvoiceData::machineNumber, nullptr, kNone, Kind::Code},
    {"TaxControlCode", &InvoiceData::cipher, nullptr, kNone, Kind::Text},
    {"TaxExclusiveTotalAmount", &InvoiceData::amount, nullptr, kNone, Kind::Amount},
    {"TotalAmountExcludingTax", &InvoiceData::amount, nullptr, kNone, Kind::Amount},
    {"合计金额", &InvoiceData::amount, nullptr, kNone, Kind::Amount},
    {"TaxTotalAmount", &InvoiceData::tax, nullptr, kNone, Kind::Amount},
    {"TotalTaxAmount", &InvoiceData::tax, nullptr, kNone, Kind::Amount},
    {"合计税额", &InvoiceData::tax, nullptr, kNone, Kind::Amount},
    {"TaxInclusiveTotalAmount", &InvoiceData::total, nullptr, kNone, Kind::Amount},
    {"TaxIncludedAmountInFigures", &InvoiceData::total, nullptr, kNone, Kind::Amount},
    {"价税合计", &InvoiceData::total, nullptr, kNone, Kind::Amount},
    {"Fare", &InvoiceData::total, nullptr, kNone, Kind::Amount},  // railway e-ticket: the fare with tax
    {"Note", &InvoiceData::remarks, nullptr, kNone, Kind::Text},
    {"Remarks", &InvoiceData::remarks, nullptr, kNone, Kind::Text},
    {"BuyerName", nullptr, &InvoiceParty::name, &InvoiceData::buyer, Kind::Text},
    {"NameOfPurchaser", nullptr, &InvoiceParty::name, &InvoiceData::buyer, Kind::Text},
    {"购买方名称", nullptr, &InvoiceParty::name, &InvoiceData::buyer, Kind::Text},
    {"BuyerTaxID", nullptr, &InvoiceParty::taxNumber, &InvoiceData::buyer, Kind::Code},
    {"TaxpayerIdentificationNumberUnifiedSocialCreditCodeOfPurchaser", nullptr, &InvoiceParty::taxNumber,
     &InvoiceData::buyer, Kind::Code},
    {"UnifiedSocialCreditCodeOfPurchaser", nullptr, &InvoiceParty::taxNumber, &InvoiceData::buyer, Kind::Code},
    {"购买方纳税人识别号", nullptr, &InvoiceParty::taxNumber, &InvoiceData::buyer, Kind::Code},
    {"BuyerAddrTel", nullptr, &InvoiceParty::addressPhone, &InvoiceData::buyer, Kind::Text},
    {"AddressPhoneNumberOfPurchaser", nullptr, &InvoiceParty::addressPhone, &InvoiceData::buyer, Kind::Text},
    {"BuyerFinancialAccount", nullptr, &InvoiceParty::bankAccount, &InvoiceData::buyer, Kind::Text},
    {"DepositBankAndAccountNumberOfPurchaser", nullptr, &InvoiceParty::bankAccount, &InvoiceData::buyer, Kind::Text},
    {"SellerName", nullptr, &InvoiceParty::name, &InvoiceData::seller, Kind::Text},
    {"NameOfSeller", nullptr, &InvoiceParty::name, &InvoiceData::seller, Kind::Text},
    {"销售方名称", nullptr, &InvoiceParty::name, &InvoiceData::seller, Kind::Text},
    {"SellerTaxID", nullptr, &InvoiceParty::taxNumber, &InvoiceData::seller, Kind::Code},
    {"TaxpayerIdentificationNumberUnifiedSocialCreditCodeOfSeller", nullptr, &InvoiceParty::taxNumber,
     &InvoiceData::seller, Kind::Code},
    {"销售方纳税人识别号", nullptr, &InvoiceParty::taxNumber, &InvoiceData::seller, Kind::Code},
    {"SellerAddrTel", nullptr, &InvoiceParty::addressPhone, &InvoiceData::seller, Kind::Text},
    {"AddressPhoneNumberOfSeller", nullptr, &InvoiceParty::addressPhone, &InvoiceData::seller, Kind::Text},
    {"SellerFinancialAccount", nullptr, &InvoiceParty::bankAccount, &InvoiceData::seller, Kind::Text},
    {"DepositBankAndAccountNumberOfSeller", nullptr, &InvoiceParty::bankAccount, &InvoiceData::seller, Kind::Text},
};

// `amount` marks the values passed through NormalizeAmount, quantity and unit price included. The
// tax rate is not marked, because it may be a word rather than a number.
struct LineName {
  const char* name;
  std::string GoodsLine::*field;
  bool amount;
};

const LineName kLineNames[] = {
    {"Item", &GoodsLine::name, false},
    {"NameOfTaxableGoodsOrServices", &GoodsLine::name, false},
    {"Specification", &GoodsLine::model, false},
    {"MeasurementDimension", &GoodsLine::unit, false},
    {"UnitOfGoodsOrServices", &GoodsLine::unit, false},
    {"Quantity", &GoodsLine::quantity, true},
    {"QuantityOfGoodsOrServices", &GoodsLine::quantity, true},
    {"Price", &GoodsLine::unitPrice, true},
    {"UnitPriceOfGoodsOrServices", &GoodsLine::unitPrice, true},
    {"Amount", &GoodsLine::amount, true},
    {"AmountExcludingTax", &GoodsLine::amount, true},
    {"TaxScheme", &GoodsLine::taxRate, false},
    {"TaxRate", &GoodsLine::taxRate, false},
    {"TaxAmount", &GoodsLine::tax, true},
};

// An over-long code becomes empty instead of being cut, so a truncated number can't pass for a
// real one. The length is counted in bytes, after trimming.
std::string Normalized(const std::string& value, Kind kind) {
  switch (kind) {
    case Kind::Amount:
      return NormalizeAmount(value);
    case Kind::Date:
      return NormalizeDate(value);
    case Kind::Code: {
      std::string code = TrimBlanks(value);
      return code.size() <= kMaxValueLength ? code : std::string();
    }
    // Free text such as names, addresses and remarks is only trimmed, with no length limit.
    case Kind::Text:
      break;
  }
  return TrimBlanks(value);
}

}  // namespace

// True also when the value was refused or the field was already filled, which stops the caller
// from trying the name as another kind of field. A refused value leaves the field empty, so a
// later source can still fill it: after an over-long InvoiceNo, a 发票号码 is taken.
bool SetHeaderField(InvoiceData& data, std::string_view name, const std::string& value) {
  for (const auto& h : kHeaderNames) {
    if (name != h.name) continue;
    // Reads as (data.*who).*party: first the buyer or seller, then the string inside it.
    std::string& target = h.text ? data.*h.text : data.*h.who.*h.party;
    if (target.empty()) target = Normalized(value, h.kind);
    return true;
  }
  return false;
}

// ReadInvoiceXml calls this only for direct children of an `xbrl` root, and only after
// SetHeaderField has declined the name. That keeps names as general as "Name" or "Seat" from being
// taken as journey facts elsewhere in a document; a TaxAmount inside a goods line element goes to
// SetLineField instead.
bool SetXbrlFactField(InvoiceData& data, std::string_view name, const std::string& value) {
  if (name == "TaxAmount") {
    if (data.tax.empty()) data.tax = NormalizeAmount(value);
    return true;
  }
  if (name == "TypeOfVoucher") {
    if (data.kind.empty()) data.kind = FullyDigitalKindOfTitle(value);
    return true;
  }
  // A railway e-ticket's journey.
  static const std::pair<const char*, std::string RailwayTrip::*> kTripFacts[] = {
      {"DepartureStation", &RailwayTrip::from},
      {"DestinationStation", &RailwayTrip::to},
      {"TrainNumber", &RailwayTrip::train},
      {"TravelDate", &RailwayTrip::date},
      {"DepartureTime", &RailwayTrip::time},
      {"Carriage", &RailwayTrip::carriage},
      {"Seat", &RailwayTrip::seat},
      {"SeatLevel", &RailwayTrip::seatClass},
      {"Name", &RailwayTrip::passenger},
      {"IdNumber", &RailwayTrip::passengerId},
  };
  for (const auto& [fact, field] : kTripFacts) {
    if (name != fact) continue;
    std::string& target = data.trip.*field;
    // The limit applies to the trimmed and, for the date, normalised value; a longer one is
    // dropped whole, yet the name still counts as recognised.
    std::string v = TrimBlanks(value);
    if (field == &RailwayTrip::date) v = NormalizeDate(v);
    if (target.empty() && v.size() <= kMaxValueLength) target = v;
    return true;
  }
  return false;
}

// Overwrites whatever the line held, even with an empty result, so the last element of a name
// wins. ReadTagElement relies on the answer depending on the name alone: it probes with an empty
// value before it grows the goods list.
bool SetLineField(GoodsLine& line, std::string_view name, const std::string& value) {
  for (const auto& l : kLineNames) {
    if (name != l.name) continue;
    std::string v = TrimBlanks(value);
    // "***" and the like stand for no value; keep the printed text otherwise (e.g. "免税").
    if (l.amount) v = NormalizeAmount(v);
    line.*l.field = v;
    return true;
  }
  return false;
}

// ReadInvoiceXml asks this before it descends into an element, so that each match starts a goods
// line of its own and its children are not read as header fields.
bool IsLineElement(std::string_view name) {
  return name == "GoodsInfo" || name == "InformationOfTaxableGoodsOrServicesDetailItemsTuple";
}

// The caller keeps this element's text unparsed, and ReadOfdInvoice turns to it only when no
// picture yielded an invoice QR code.
bool IsQrTextElement(std::string_view name) { return name == "GraphCode"; }

}  // namespace quillet::extract
