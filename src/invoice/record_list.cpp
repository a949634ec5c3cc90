/*
 * Builds the requests for the record list, reads the answers into rows and turns the rows' codes
 * into words for display. RecordListUrl and ReadRecordPage are the two halves of one request, and
 * FetchAllRecords repeats them, each round bounded by the smallest id of the round before. The
 * functions that read a choice back into a number give -1 for a word they do not know.
 */
#include "invoice/record_list.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "invoice/invoice_kinds.h"
#include "service/reply.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet {
namespace {

// An absent member becomes an empty string, so the readers below cannot tell the two apart.
std::string Str(const rapidjson::Value& record, const char* key) { return StringMember(record, key).value_or(""); }

}  // namespace

std::string UseTypeOfText(const std::string& text) { return InvoiceKindOfText(text); }

// These words differ from those CheckStateText writes: its "查验无误" gives -1 here, so the two are
// not inverses.
int CheckResultOfText(const std::string& text) {
  if (text == "未查验") return 0;
  if (text == "查验正确") return 1;
  if (text == "查验异常") return 2;
  return -1;
}

int ReimbursedOfText(const std::string& text) {
  if (text == "已报销") return 1;
  if (text == "未报销") return 0;
  return -1;
}

int YesNoOfText(const std::string& text) {
  if (text == "是") return 1;
  if (text == "否") return 0;
  return -1;
}

std::string RecordListUrl(const std::string& listUrl, const RecordFilters& f, int page, int pageSize, int64_t maxId,
                          bool totals) {
  // Filters that are empty or -1 go into the list as they stand; only maxid and sum are
  // conditional.
  std::vector<std::pair<std::string, std::string>> query = {{"kprqstart", f.kprqStart},
                                                            {"kprqend", f.kprqEnd},
                                                            {"cyrqstart", f.cyrqStart},
                                                            {"cyrqend", f.cyrqEnd},
                                                            {"xfmc", f.xfmc},
                                                            {"gfmc", f.gfmc},
                                                            {"fpdm", f.fpdm},
                                                            {"fphm", f.fphm},
                                                            {"gfsh", f.gfsh},
                                                            {"xfsh", f.xfsh},
                                                            {"usetype", f.usetype},
                                                            {"cytpye", std::to_string(f.cytype)},
                                                            {"sfbx", std::to_string(f.sfbx)},
                                                            {"sfhc", std::to_string(f.sfhc)},
                                                            {"sfzf", std::to_string(f.sfzf)},
                                                            {"pageNo", std::to_string(page)},
                                                            {"pageSize", std::to_string(pageSize)}};
  // Zero and negative values mean no bound. FetchAllRecords relies on this: its first request
  // passes 0 - 1 = -1.
  if (maxId > 0) query.emplace_back("maxid", std::to_string(maxId));
  if (!totals) query.emplace_back("sum", "0");
  return WithQuery(listUrl, query);
}

ListedInvoice ReadListedInvoice(const rapidjson::Value& record) {
  ListedInvoice r;
  // hasId records that an id was really read; FetchAllRecords refuses a page with a row lacking
  // it.
  if (auto id = Int64Member(record, "id")) {
    r.id = *id;
    r.hasId = true;
  }
  // These four stay optional so that an absent state is not taken for 0; CheckStateText and
  // ReimbursedText then write nothing.
  r.sfcy = Int64Member(record, "sfcy");
  r.sfbx = Int64Member(record, "sfbx");
  r.sfzf = Int64Member(record, "sfzf");
  r.sfhc = Int64Member(record, "sfhc");
  r.cytime = Str(record, "cytime");
  r.fpUseType = Str(record, "fpUseType");
  r.fpdm = Str(record, "fpdm");
  r.fphm = StringOrIntegerMember(record, "fphm");
  r.kprq = Str(record, "kprq");
  r.xfmc = Str(record, "xfmc");
  r.xfsh = Str(record, "xfsh");
  r.gfsh = Str(record, "gfsh");
  r.gfmc = Str(record, "gfmc");
  r.jshjxx = DoubleMember(record, "jshjxx");
  r.hjse = DoubleMember(record, "hjse");
  r.je = DoubleMember(record, "je");
  r.slv = Str(record, "slv");
  r.sfcymessage = Str(record, "sfcymessage");
  r.md5 = Str(record, "md5");
  r.file = Str(record, "file");
  // The day is taken only when sfcf is 1, since RepeatText calls any row with a firstCheckDay a
  // repeat.
  if (Int64Member(record, "sfcf") == 1) r.firstCheckDay = Str(record, "cfrq");
  r.reimbursedDay = Str(record, "bxrq");
  return r;
}

std::optional<RecordListPage> ReadRecordPage(const Answer& answer) {
  if (!answer.Succeeded()) return std::nullopt;
  const rapidjson::Value* result = answer.ResultObject();
  if (!result) return std::nullopt;
  const rapidjson::Value* records = Member(*result, "records");
  auto pages = Int64Member(*result, "pages");
  // Both members must be present, but records may be something other than an array: that gives a
  // page without rows, not a failure.
  if (!records || !pages) return std::nullopt;
  RecordListPage page;
  // Clamped before the cast to int: 0 becomes 1, and 5000000000 becomes 2147483647.
  page.pages = *pages < 1 ? 1 : *pages > INT32_MAX ? INT32_MAX : int(*pages);
  if (records->IsArray()) {
    for (const rapidjson::Value& r : records->GetArray()) {
      if (r.IsObject()) page.records.push_back(ReadListedInvoice(r));
    }
  }
  if (const rapidjson::Value* totals = ObjectMember(*result, "totals")) {
    auto count = Int64Member(*totals, "count");
    auto amount = DoubleMember(*totals, "je"), tax = DoubleMember(*totals, "se"), total = DoubleMember(*totals, "jshj");
    // All four figures or none, so a missing sum is never shown as zero.
    if (count && amount && tax && total) page.totals = RecordTotals{*count, *amount, *tax, *total};
  }
  return page;
}

// Success is not asked for, so the details of a refused marking are read as well.
std::vector<MarkDetail> ReadMarkDetails(const Answer& answer) {
  std::vector<MarkDetail> details;
  const rapidjson::Value* list = Member(answer.Root(), "details");
  if (!list || !list->IsArray()) return details;
  for (const rapidjson::Value& d : list->GetArray()) {
    if (!d.IsObject()) continue;
    auto id = Int64Member(d, "id");
    auto done = BoolMember(d, "done");
    // Without an id or a result the entry cannot be matched to a record; a missing reason or
    // confirm merely falls back to empty or false.
    if (!id || !done) continue;
    details.push_back({*id, *done, Str(d, "reason"), BoolMember(d, "confirm").value_or(false)});
  }
  return details;
}

std::string ConfirmedMarkUrl(const std::string& url) { return WithQuery(url, {{"confirm", "1"}}); }

std::optional<std::string> WithRecordHistory(const std::optional<std::string>& message, const rapidjson::Value& info) {
  const std::string checked = Str(info, "cfrq");
  // A reimbursement day counts only while sfbx is 1.
  const std::string reimbursed = Int64Member(info, "sfbx") == 1 ? Str(info, "bxrq") : "";
  std::string history;
  if (!checked.empty()) history = "此发票已于 " + checked + " 查验过";
  if (!reimbursed.empty()) history += (history.empty() ? "此发票已于 " : "，已于 ") + reimbursed + " 标记报销";
  // Without history the message goes back as it came, unset included.
  if (history.empty()) return message;
  return message && !message->empty() ? *message + "；" + history : history;
}

std::string IssueRangeText(const std::string& start, const std::string& end) {
  if (start.empty() && end.empty()) return "开票日期：全部";
  return "开票日期：" + (start.empty() ? std::string("起") : start) + " 至 " + (end.empty() ? std::string("止") : end);
}

namespace {
// Two decimals with thousands separators: "1,234,567.80".
std::string GroupedAmount(double amount) {
  std::string plain = AmountText(amount);
  const size_t dot = plain.find('.');
  const size_t digitsStart = plain[0] == '-' ? 1 : 0;
  std::string out = plain.substr(dot);
  // Digits go in front of the decimals from right to left, with a comma before every third:
  // "1234567.80" starts as ".80", grows to "567.80", then "4,567.80", and ends as "1,234,567.80".
  // The sign stays out of the loop, or "-123.00" would become "-,123.00".
  for (size_t i = dot, n = 0; i > digitsStart; --i, ++n) {
    if (n > 0 && n % 3 == 0) out.insert(0, 1, ',');
    out.insert(0, 1, plain[i - 1]);
  }
  return plain.substr(0, digitsStart) + out;
}
}  // namespace

std::string TotalsText(const RecordTotals& t) {
  return "共 " + std::to_string(t.count) + " 张　金额 " + GroupedAmount(t.amount) + "　税额 " + GroupedAmount(t.tax) +
         "　价税合计 " + GroupedAmount(t.total);
}

std::string RepeatText(const ListedInvoice& r) {
  return r.firstCheckDay.empty() ? std::string() : "重复，首次查验 " + r.firstCheckDay;
}

std::string CheckStateText(const std::optional<int64_t>& sfcy) {
  if (!sfcy) return {};
  if (*sfcy == 0) return "未查验";
  if (*sfcy == 1) return "查验无误";
  // Every code other than 0 and 1 lands here, while CheckFailureText gives a reason for 2 alone.
  return "查验异常";
}

std::string ReimbursedText(const std::optional<int64_t>& sfbx) {
  // An unset optional equals neither number and falls through to the empty text.
  if (sfbx == 0) return "未报销";
  if (sfbx == 1) return "已报销";
  return {};
}

std::string CheckFailureText(const ListedInvoice& r) {
  if (r.sfcy != 2) return {};
  // The service words it "查验异常：<reason>"; the column holds the reason alone.
  static const std::string kPrefix = "查验异常：";
  std::string reason = r.sfcymessage;
  // A message without the prefix, or shorter than it, compares unequal and is kept whole.
  if (reason.compare(0, kPrefix.size(), kPrefix) == 0) reason.erase(0, kPrefix.size());
  return reason;
}

std::string InvoiceStateText(const ListedInvoice& r) {
  // The order decides when both flags are set: sfhc wins over sfzf. Absent flags read as normal.
  if (r.sfhc == 1) return "已红冲";
  if (r.sfzf == 1) return "已作废";
  return "正常";
}

std::string UseTypeText(const std::string& fpUseType) { return InvoiceKindText(fpUseType); }

std::string AmountText(const std::optional<double>& amount) {
  if (!amount) return {};
  char buffer[64];
  // The point whatever the locale; doubles keep the cents of amounts a float would round.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, *amount, std::chars_format::fixed, 2);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

std::string JoinIds(const std::vector<int64_t>& ids) {
  std::string out;
  for (int64_t id : ids) {
    // Testing the text is enough to find the first id, as no id adds an empty string: 3 and 5 give
    // "3|5".
    if (!out.empty()) out += '|';
    out += std::to_string(id);
  }
  return out;
}

AllRecords FetchAllRecords(const ServiceClient& client, const std::string& listUrl, const std::string& token,
                           const RecordFilters& filters, const std::function<bool()>& stopped,
                           const std::function<void(int, int)>& progress) {
  // Every round asks for page 1 and lowers the id bound instead of raising the page number, so
  // records added meanwhile cannot shift rows from one page to the next. After ids 90, 80 and 71
  // the next request carries maxid=70. An early return leaves the rows of earlier rounds in the
  // result.
  AllRecords all;
  int pages = 1;
  int64_t below = 0;  // every record still to come has a smaller id; 0 on the first page: no bound
  for (int page = 1;; ++page) {
    if (stopped && stopped()) {
      all.stopped = true;
      return all;
    }
    // The export adds up its rows itself: the service need not sum the filter for every page.
    Reply reply = GetReply(client, RecordListUrl(listUrl, filters, 1, kRecordExportPageSize, below - 1, false), token);
    std::optional<RecordListPage> got = reply.ok() ? ReadRecordPage(reply.answer) : std::nullopt;
    if (!got) {
      // An answer that succeeded but could not be read as a page is reported as bad, not as ok.
      all.status = reply.ok() ? ReplyStatus::kBadAnswer : reply.status;
      all.message = reply.message;
      // Asked again because the stop may have come while the request was under way.
      all.stopped = stopped && stopped();
      return all;
    }
    // Later answers count only what remains, so the first one alone gives the progress its total.
    if (page == 1) pages = got->pages;
    // Every record must be older than the one before it, or the next bound would not move on.
    for (const ListedInvoice& r : got->records) {
      // With below at 71, another row 71 or a 75 is refused. The first row of all has nothing to
      // be compared with.
      if (!r.hasId || r.id < 1 || (below > 0 && r.id >= below)) {
        all.status = ReplyStatus::kBadAnswer;
        return all;
      }
      below = r.id;
    }
    // With the bound, `pages` counts what is left from this page on.
    const bool last = got->records.empty() || got->pages <= 1 || below == 1;
    for (ListedInvoice& r : got->records) all.records.push_back(std::move(r));
    if (progress) progress(page, std::max(pages, page));
    // Ending at id 1 is needed: the next bound would be 0, which RecordListUrl leaves out, and the
    // list would start again from the top.
    if (last) break;
  }
  all.status = ReplyStatus::kOk;
  return all;
}

}  // namespace quillet
