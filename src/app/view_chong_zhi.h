#pragma once
// ViewChongZhi: the recharge records window. Lists the account's recharge orders between two dates, paid
// or not, 50 to a page, with the page buttons below; the first page is asked for on opening. A line below
// the list says why it is empty.
#include <cstdint>
#include <string>

#include "service/recharge.h"
#include "service/service_addresses.h"
#include "ui/window.h"

namespace quillet {

namespace ui {
class DateField;
class Pager;
template <typename T>
class RowTable;
}  // namespace ui

// One listed order and its number in the whole list (counted from 1 across the pages).
struct RechargeRow {
  int64_t number = 0;
  RechargeRecord record;
};

class ViewChongZhi : public ui::Window {
  Q_OBJECT

 public:
  static constexpr int64_t kPageSize = 50;

  explicit ViewChongZhi(ServiceAddresses addresses, QWidget* owner = nullptr);

  int page() const;
  int pageCount() const;
  ui::RowTable<RechargeRow>& Table() { return *table_; }
  // True while a page is being fetched.
  bool Loading();
  // The date fields as the query sends them ("2021-7-1").
  std::string StartText() const;
  std::string EndText() const;

 protected:
  void OnCreate() override;

 private:
  void LoadPage(int page);
  void ShowPage(int page, const RechargePage& answer);
  void ShowHint(const char* text);

  ServiceAddresses addresses_;
  ui::DateField* start_ = nullptr;
  ui::DateField* end_ = nullptr;
  ui::RowTable<RechargeRow>* table_ = nullptr;
  ui::Pager* pager_ = nullptr;
  QWidget* hint_ = nullptr;
};

}  // namespace quillet
