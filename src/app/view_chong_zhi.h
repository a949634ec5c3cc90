#pragma once
// ViewChongZhi: the recharge records window. Lists the account's recharge orders between two dates,
// 50 to a page, with the page buttons below; nothing is asked until the user searches.
#include <cstdint>
#include <string>

#include "service/recharge.h"
#include "service/service_addresses.h"
#include "ui/window.h"

class QDateEdit;
class QStandardItemModel;

namespace quillet {

class ViewChongZhi : public ui::Window {
  Q_OBJECT

 public:
  static constexpr int64_t kPageSize = 50;

  explicit ViewChongZhi(ServiceAddresses addresses, QWidget* owner = nullptr);

  int64_t page() const { return page_; }
  int64_t pageCount() const { return pages_; }
  QStandardItemModel* model() const { return model_; }
  // True while a page is being fetched.
  bool Loading() const { return loading_; }
  // The date fields as the query sends them ("2021-7-1").
  std::string StartText() const;
  std::string EndText() const;

 protected:
  void OnCreate() override;
  void Notify(const ui::Notification& notification) override;
  void OnMail(int code, std::unique_ptr<ui::Payload> payload) override;

 private:
  void LoadPage(int64_t page);
  void ShowPage(const RechargePage& page);
  void ClearRows();

  ServiceAddresses addresses_;
  int64_t page_ = 1;
  int64_t pages_ = 1;
  bool loading_ = false;
  QDateEdit* start_ = nullptr;
  QDateEdit* end_ = nullptr;
  QStandardItemModel* model_ = nullptr;
};

}  // namespace quillet
