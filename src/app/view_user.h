#pragma once
// ViewUser: the account window. Shows the user name and the four quotas the service reports, and logs
// out. The quotas shown are those of the last successful query (kept when a query fails).
#include "service/service_addresses.h"
#include "ui/window.h"

namespace quillet {

class ViewUser : public ui::Window {
  Q_OBJECT

 public:
  explicit ViewUser(ServiceAddresses addresses, QWidget* owner = nullptr);
  // True once the account query has been answered (or has failed).
  bool Loaded() const { return loaded_; }

 protected:
  void OnCreate() override;
  void Notify(const ui::Notification& notification) override;
  void OnMail(int code, std::unique_ptr<ui::Payload> payload) override;

 private:
  void ShowAccount();

  ServiceAddresses addresses_;
  bool loaded_ = false;
};

}  // namespace quillet
