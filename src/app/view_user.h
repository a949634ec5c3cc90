#pragma once
// ViewUser: the account window. Shows the user name and the four quotas the service reports, and logs
// out. The quotas shown are those of the last successful query (kept when a query fails).
#include <functional>

#include "service/service_addresses.h"
#include "ui/window.h"

namespace quillet {

class ViewUser : public ui::Window {
  Q_OBJECT

 public:
  explicit ViewUser(ServiceAddresses addresses, QWidget* owner = nullptr);
  // True once the account query has been answered (or has failed).
  bool Loaded() const { return loaded_; }

  // Asks the service for the account as a job of `window` and applies the answer to the Session and the
  // quotas (a failed answer changes nothing); `done` runs afterwards on the window's thread.
  static void QueryAccount(ui::Window* window, const ServiceAddresses& addresses, std::function<void()> done);

 protected:
  void OnCreate() override;

 private:
  void ShowAccount();

  ServiceAddresses addresses_;
  bool loaded_ = false;
};

}  // namespace quillet
