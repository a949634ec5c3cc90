#pragma once
// ViewChong: the recharge window. Shows the three quota packages as the service prices them; each
// package's button opens the payment window for its amount.
#include "service/service_addresses.h"
#include "ui/window.h"

namespace quillet {

class ViewChong : public ui::Window {
  Q_OBJECT

 public:
  explicit ViewChong(ServiceAddresses addresses, QWidget* owner = nullptr);
  bool Loaded() const { return loaded_; }

 protected:
  void OnCreate() override;

 private:
  ServiceAddresses addresses_;
  bool loaded_ = false;
};

}  // namespace quillet
