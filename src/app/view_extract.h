#pragma once
// ViewExtract ("导出发票信息"): the library list to browse, open and export; it starts no extraction.
#include "app/library_window.h"

namespace quillet {

class ViewExtract : public LibraryWindow {
  Q_OBJECT

 public:
  explicit ViewExtract(QWidget* owner = nullptr);

 protected:
  void OnCreate() override;
  // "是": processed, "否": not processed, anything else: any.
  int LoadStateFilter(const QString& choice) const override;
};

}  // namespace quillet
