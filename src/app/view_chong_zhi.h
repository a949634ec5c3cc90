#pragma once
// ViewChongZhi: the recharge records window. Lists the account's recharge orders between two dates,
// 50 to a page, with the page buttons below; nothing is asked until the user searches.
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

// One listed order and its position in the service's answer (counted from 0).
struct RechargeRow {
  int index = 0;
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

  ServiceAddresses addresses_;
  ui::DateField* start_ = nullptr;
  ui::DateField* end_ = nullptr;
  ui::RowTable<RechargeRow>* table_ = nullptr;
  ui::Pager* pager_ = nullptr;
};

}  // namespace quillet
