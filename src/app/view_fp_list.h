#pragma once
// ViewFPList: the records of the account's verifications ("我的发票"), 50 to a page, with every filter of
// the service's list. Ticked records can be marked reimbursed or not and verified again (a job that
// stops before its next record when the window closes); a record opens in the detail window, its file in
// the invoice file window; everything the filters select exports to XLSX or CSV.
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
  void VerifyTicked();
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
