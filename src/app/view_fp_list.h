#pragma once
// ViewFPList: the records of the account's verifications ("我的发票"), 50 to a page, with every filter of
// the service's list, the issue-date range in force and the count and sums of everything it selects.
// Issue dates start open (every record), or as the last search of this login left them. Ticked records
// can be marked reimbursed or not (refusals are shown, and those that only need the user's word can be
// confirmed) and verified again, as can every unverified record of the filters (jobs that stop before
// their next record when the window closes); a record opens in the detail window, its file in the
// invoice file window; everything the filters select exports to XLSX or CSV. Column widths the user sets
// are kept while the program runs.
#include <QString>
#include <string>
#include <vector>

#include "invoice/record_list.h"
#include "service/service_addresses.h"
#include "ui/window.h"

class QComboBox;
class QLineEdit;

namespace quillet {

struct Reply;
struct RecordCheckRun;

namespace ui {
class BusyOverlay;
class DateField;
class Pager;
template <typename T>
class RowTable;
}  // namespace ui

class ViewFPList : public ui::Window {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "我的发票";

  explicit ViewFPList(ServiceAddresses addresses, QWidget* owner = nullptr);

  // The filters as the controls show them now.
  RecordFilters Filters() const;
  // Page 1 for the filters shown (bt_search).
  void Search();
  // Writes every record of the last search's filters to `path` (.xlsx, else CSV) on a worker; a box
  // tells how it went. The export button asks for the path first.
  void ExportTo(const std::string& path);

  ui::RowTable<ListedInvoice>& Table() { return *table_; }
  ui::Pager& Pager() { return *pager_; }
  ui::BusyOverlay* Overlay() const { return overlay_; }

 protected:
  void OnCreate() override;

 private:
  void BindFilters();
  // Every date filter empty or readable; the others turn red.
  bool DatesReadable();
  void ShowBusy(const std::string& text, int value, int maximum);
  void Query(int page);
  void ShowPage(int page, const Reply& reply);
  void OpenDetails(int row);
  void OpenFile(int row);
  void MarkReimbursed(bool reimbursed);
  void SendMarks(const std::string& url, const std::vector<int64_t>& ids, bool reimbursed);
  void ShowMarks(const std::string& url, const Reply& reply, bool reimbursed);
  void VerifyTicked();
  void VerifyAllUnverified();
  void VerifyEnded(const RecordCheckRun& run);
  void ShowRange(const RecordFilters& filters);
  void ChooseExport();
  QString ComboText(const char* name) const;
  QString EditText(const char* name) const;

  ServiceAddresses addresses_;
  RecordFilters searched_;  // the filters of the list shown
  bool queried_ = false;
  ui::RowTable<ListedInvoice>* table_ = nullptr;
  ui::Pager* pager_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  ui::DateField* issueStart_ = nullptr;
  ui::DateField* issueEnd_ = nullptr;
  ui::DateField* checkStart_ = nullptr;
  ui::DateField* checkEnd_ = nullptr;
};

}  // namespace quillet
