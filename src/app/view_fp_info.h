#pragma once
// ViewFpInfo: the invoice file window ("当前发票"). One invoice file, OFD or PDF, outside the main window:
// the main window's page area, zoom, page controls and print button through the same DocumentController,
// and no file list. Opened modally by the records window (a record's file, fetched from the service
// when needed) and by the library window (a file of the local library).
#include <memory>
#include <string>

#include "ui/window.h"

namespace quillet {

class DocumentController;
struct ServiceAddresses;

namespace ui {
class BusyOverlay;
}

class ViewFpInfo : public ui::Window {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "当前发票";
  static constexpr const char* kFileMissing = "当前发票文件不存在！";
  static constexpr const char* kBadFileName = "服务返回的发票文件名无效，文件未下载。";
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 572;

  // Shows `path` (active code page) once created.
  explicit ViewFpInfo(std::string path, QWidget* owner = nullptr);
  ~ViewFpInfo() override;

  // The file of a verification record (its "md5" and "file" members), fetched from `service` into
  // the data folder when the library has no readable copy. Shows the window modally over `owner`, or a
  // warning when there is no file; true when the window was shown.
  static bool ShowRecordFile(QWidget* owner, const ServiceAddresses& service, const std::string& digest,
                             const std::string& servicePath);
  // A file of the local library by its digest; a warning when the file has gone (its row stays).
  static bool ShowLibraryFile(QWidget* owner, const std::string& digest);
  // Creates, centres and runs the window for a readable file; returns ShowModal's code.
  static int Run(QWidget* owner, const std::string& path);

  DocumentController& Document() { return *doc_; }
  ui::BusyOverlay* Overlay() const { return overlay_; }

 protected:
  void OnCreate() override;

 private:
  std::string path_;
  std::unique_ptr<DocumentController> doc_;
  ui::BusyOverlay* overlay_ = nullptr;
};

}  // namespace quillet
