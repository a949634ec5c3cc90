#pragma once
// A records window written on the framework's pieces, as the records, orders and library windows are:
// a typed table with check boxes, page buttons, a worker that fetches one page, the busy overlay and the
// failure box. It lives in the tests to show (and keep honest) how small such a window is.
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "service/reply_status.h"
#include "ui/window.h"

namespace quillet::ui {
class BusyOverlay;
class Pager;
template <typename T>
class RowTable;
}  // namespace quillet::ui

namespace quillet::test {

struct DemoRecord {
  int64_t id = 0;
  std::string code;
  double amount = 0;
};

// One page as a service would answer it.
struct DemoPage {
  ReplyStatus status = ReplyStatus::kNoAnswer;
  std::string message;
  int pages = 0;
  std::vector<DemoRecord> records;
};

// Fetches a page on the worker: (page, access token, stop flag).
using DemoSource = std::function<DemoPage(int, const std::string&, const std::atomic<bool>*)>;

class DemoRecordsWindow : public ui::Window {
 public:
  DemoRecordsWindow(DemoSource source, std::string token, QWidget* owner = nullptr);

  // Ids ticked when "bt_go" was last clicked.
  const std::vector<int64_t>& Marked() const { return marked_; }
  ui::RowTable<DemoRecord>& Table() { return *table_; }
  ui::BusyOverlay* Overlay() const { return overlay_; }

 protected:
  void OnCreate() override;

 private:
  void Query(int page);
  void Show(int page, DemoPage answer);

  DemoSource source_;
  std::string token_;
  ui::RowTable<DemoRecord>* table_ = nullptr;
  ui::Pager* pager_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
  std::vector<int64_t> marked_;
};

}  // namespace quillet::test
