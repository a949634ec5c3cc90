#pragma once
// The account's verification records as the records window asks for them (/fp/list) and shows them:
// the filters and their query, one page of the answer read member by member, the texts of the
// columns, and every page at once for an export. No Qt. Texts are in the active code page.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/answer.h"
#include "service/reply_status.h"

namespace quillet {

class ServiceClient;

inline constexpr int kRecordPageSize = 50;
// The largest page the service hands out; an export asks for these to need fewer requests.
inline constexpr int kRecordExportPageSize = 200;

// The filters as the query sends them. Texts as typed; the flags -1 for "any".
struct RecordFilters {
  std::string kprqStart, kprqEnd, cyrqStart, cyrqEnd;
  std::string xfmc, gfmc, fpdm, fphm, gfsh, xfsh;
  std::string usetype = "-1";
  int cytype = -1, sfbx = -1, sfhc = -1, sfzf = -1;
};

// The filter values of the records window's combo box texts; any other text (an "all" item) is neutral.
std::string UseTypeOfText(const std::string& text);  // InvoiceKindOfText: "专用发票" → "01", ...
int CheckResultOfText(const std::string& text);      // "未查验" 0, "查验正确" 1, "查验异常" 2; else -1
int ReimbursedOfText(const std::string& text);       // "已报销" 1, "未报销" 0; else -1
int YesNoOfText(const std::string& text);            // "是" 1, "否" 0; else -1

// listUrl + the filters, the page and its size, in the order the service documents; every value
// URL-encoded, so no typed text can add or change a parameter. A positive `maxId` asks only for records
// up to that id; without `totals` the service leaves out the filter's count and sums.
std::string RecordListUrl(const std::string& listUrl, const RecordFilters& filters, int page, int pageSize,
                          int64_t maxId = 0, bool totals = true);

// One record of the list. A member that is missing or of another type stays empty.
struct ListedInvoice {
  int64_t id = 0;
  bool hasId = false;
  std::optional<int64_t> sfcy, sfbx, sfzf, sfhc;
  std::string cytime, fpUseType, fpdm, fphm, kprq, xfmc, xfsh, gfsh, gfmc;
  std::optional<double> jshjxx, hjse;
  std::optional<double> je;   // the amount without tax
  std::string slv;            // the lines' tax rates as printed ("13%", "13%、6%", "免税")
  std::string sfcymessage;    // what the last check said ("查验异常：开票日期不符")
  std::string md5, file;      // the invoice file's digest and its path at the service
  std::string firstCheckDay;  // the day the account first checked this invoice, when this is a repeat
  std::string reimbursedDay;  // the day it was marked reimbursed
};

// The count and sums of every record the filters select.
struct RecordTotals {
  int64_t count = 0;
  double amount = 0, tax = 0, total = 0;  // 金额, 税额, 价税合计
};

struct RecordListPage {
  int pages = 1;
  std::vector<ListedInvoice> records;
  std::optional<RecordTotals> totals;  // when the answer has them
};

// The page of an answer: nullopt unless it succeeded with a result holding `records` and an integer
// `pages`; records that are not an array give no rows.
std::optional<RecordListPage> ReadRecordPage(const Answer& answer);
ListedInvoice ReadListedInvoice(const rapidjson::Value& record);

// What marking records reimbursed did to each one (the answer's `details`, in request order).
struct MarkDetail {
  int64_t id = 0;
  bool done = false;
  std::string reason;         // why it was refused
  bool needsConfirm = false;  // refused only until the user confirms (a check that did not agree)
};
std::vector<MarkDetail> ReadMarkDetails(const Answer& answer);
// The reimbursement route asked to mark records whose check did not agree as well.
std::string ConfirmedMarkUrl(const std::string& url);

// "开票日期：全部" or "开票日期：2024-01-01 至 2024-12-31" (an open end reads "起" / "止"), in UTF-8.
std::string IssueRangeText(const std::string& start, const std::string& end);
// "共 12 张  金额 1,234.00  税额 …  价税合计 …", in UTF-8.
std::string TotalsText(const RecordTotals& totals);
// A repeated invoice's mark for the result column: "重复，首次查验 2025-01-02"; empty for a first check.
std::string RepeatText(const ListedInvoice& record);

// A record's result (sfcymessage) with what /fp/info says of the invoice's history: "此发票已于 … 查验过"
// for a repeated check and "已于 … 标记报销" for a reimbursed one, joined by "；". Unchanged without either.
std::optional<std::string> WithRecordHistory(const std::optional<std::string>& message, const rapidjson::Value& info);

// Column texts.
std::string CheckStateText(const std::optional<int64_t>& sfcy);  // "未查验", "查验无误", "查验异常"
std::string ReimbursedText(const std::optional<int64_t>& sfbx);  // "未报销", "已报销", else empty
std::string InvoiceStateText(const ListedInvoice& r);            // "正常", "已作废", "已红冲" (wins)
std::string UseTypeText(const std::string& fpUseType);           // InvoiceKindText: "01" → "专用发票", ...
std::string AmountText(const std::optional<double>& amount);     // two decimals, empty when missing
// Why a check disagreed ("开票日期不符"); empty for a check that agreed or was not made.
std::string CheckFailureText(const ListedInvoice& r);

// The ids as the reimbursement routes take them: decimal texts joined by "|" ("12|15|31").
std::string JoinIds(const std::vector<int64_t>& ids);

// Every record the filters select, page after page. Each page after the first asks for the records
// older than the last one received (the list is newest first), so records added, marked or changed while
// the pages come neither repeat nor push rows past the export. `stopped` is asked before each page;
// `progress` hears (pages fetched, page count as the first page gave it). Ends at the first failed page
// with its status and message.
struct AllRecords {
  ReplyStatus status = ReplyStatus::kNoAnswer;
  std::string message;
  bool stopped = false;
  std::vector<ListedInvoice> records;
};
AllRecords FetchAllRecords(const ServiceClient& client, const std::string& listUrl, const std::string& token,
                           const RecordFilters& filters, const std::function<bool()>& stopped,
                           const std::function<void(int, int)>& progress);

}  // namespace quillet
