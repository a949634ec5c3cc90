#pragma once
// ViewCheckExtract ("发票信息提取"): the library list with the extraction jobs. "bt_checkextract" extracts
// the ticked files, "bt_extract" every file not extracted yet; the busy overlay shows "n of total" and
// the list is read again when a job ends. "停止" on the overlay (or Escape) stops a job before its next
// file, waits for the uploads on their way and ends with the usual box; the window's ✕ stops it the same
// way and closes the window without a box (see library_extraction.h).
#include <string>
#include <vector>

#include "app/library_window.h"
#include "invoice/library_extraction.h"
#include "service/service_addresses.h"

namespace quillet {

namespace ui {
class BusyOverlay;
}

// What the closing box counts; the three parts add up to the total.
struct ExtractionCounts {
  int total = 0;
  int succeeded = 0;
  int failed = 0;
  int untouched = 0;  // not processed: the file keeps the state it had
};

class ViewCheckExtract : public LibraryWindow {
  Q_OBJECT

 public:
  static constexpr const char* kNoneTicked = "请勾选要提取的发票！";

  explicit ViewCheckExtract(ServiceAddresses addresses, QWidget* owner = nullptr);

  // What the buttons start; false when a job runs already (or none was ticked).
  bool ExtractTicked();
  bool ExtractPending();
  ui::BusyOverlay* Overlay() const { return overlay_; }
  // The closing message of a job: how it ended, then "共 N 张: 成功 S 张, 失败 F 张, 未处理 P 张".
  static QString EndText(const ExtractionResult& result);
  static ExtractionCounts Counts(const ExtractionResult& result);

 protected:
  void OnCreate() override;
  // "未提取", "提取成功", "提取失败"; anything else: any.
  int LoadStateFilter(const QString& choice) const override;

 private:
  bool Start(std::vector<std::string> digests, bool pending);
  void Finished(const ExtractionResult& result);

  ServiceAddresses addresses_;
  ui::BusyOverlay* overlay_ = nullptr;
};

}  // namespace quillet
