#pragma once
// Work for a window on a worker thread, its typed result handed to a handler on the window's thread.
//
//   struct Found { Reply reply; };
//   Jobs().Start<Found>(CurrentSession().token,                                 // Jobs(): ui::Window
//       [addresses = Addresses(), query](ui::JobContext& job) {                 // worker thread
//         ServiceClient client(job.StopFlag());
//         job.Progress(0, 1, "正在查询...");
//         return Found{GetReply(client, WithQuery(addresses.fpList, query), job.Token())};
//       },
//       [this](Found found) { ShowRows(found); });                              // window's thread
//
// Rules:
// - The work runs on a thread of its own and must not touch the window, the Session or any widget:
//   capture values. It gets a stop flag (test Stopped() between steps, hand StopFlag() to ServiceClient so
//   that a waiting request ends) and the copy of the access token given to Start.
// - The handler runs on the window's thread, only while the window is open, never inside a message box's
//   own loop (MailHold) and never for a job that was stopped.
// - Start shows the BusyOverlay given to SetOverlay (if any) and Progress(n, total, text) updates it; it is
//   hidden when no job that showed it is left. StartQuiet runs without it.
// - StartStoppable is Start for long jobs: the overlay shows "停止" (Escape and the button call
//   RequestStop). A job stopped so sees Stopped(), ends at its next step with what it has done, and its
//   handler runs with that result, so the window can say what was done and what was not.
// - Stop() sets every stop flag, drops what the stopped jobs would still deliver and waits at most
//   kStopWaitMs for their threads; a thread still busy after that ends unseen. The window calls Shutdown()
//   on Close(), on a system close and when it is destroyed; afterwards Start does nothing.
// - Post(code, payload) sends intermediate mail to the window's OnMail (the numbered worker messages).
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "ui/mailbox.h"

namespace quillet::ui {

class BusyOverlay;

// What one job shares between its worker and the runner.
struct JobState {
  uint64_t id = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> deliver_stopped{false};  // stopped by RequestStop: the result is still handled
  std::string token;
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
};

// The worker's side of a job. Any thread.
class JobContext {
 public:
  JobContext(std::shared_ptr<JobState> state, std::shared_ptr<Mailbox> runner_mail,
             std::shared_ptr<Mailbox> window_mail)
      : state_(std::move(state)), runner_mail_(std::move(runner_mail)), window_mail_(std::move(window_mail)) {}

  bool Stopped() const { return state_->stop.load(); }
  const std::atomic<bool>* StopFlag() const { return &state_->stop; }
  const std::string& Token() const { return state_->token; }
  // n of total done; `text` (UTF-8) replaces the overlay's text when not empty.
  void Progress(int n, int total, const std::string& text = {});
  // Mail to the window's OnMail; false when the window is gone (the payload is freed here).
  bool Post(int code, std::unique_ptr<Payload> payload = nullptr);

 private:
  std::shared_ptr<JobState> state_;
  std::shared_ptr<Mailbox> runner_mail_;
  std::shared_ptr<Mailbox> window_mail_;
};

class JobRunner : public QObject {
  Q_OBJECT

 public:
  static constexpr int kStopWaitMs = 10000;

  // `window_mail` receives JobContext::Post; may be null.
  explicit JobRunner(QObject* owner, std::shared_ptr<Mailbox> window_mail = nullptr);
  ~JobRunner() override;

  void SetOverlay(BusyOverlay* overlay);

  // Runs `work(JobContext&) -> R` on a worker, then `done(R)` on this thread. Returns the job's id (0
  // when the runner is shut down).
  template <typename R, typename Work, typename Done>
  uint64_t Start(std::string token, Work work, Done done) {
    return Launch(std::move(token), Body<R>(std::move(work)), Handler<R>(std::move(done)), Kind::kBusy);
  }
  template <typename R, typename Work, typename Done>
  uint64_t StartStoppable(std::string token, Work work, Done done) {
    return Launch(std::move(token), Body<R>(std::move(work)), Handler<R>(std::move(done)), Kind::kStoppable);
  }
  template <typename R, typename Work, typename Done>
  uint64_t StartQuiet(std::string token, Work work, Done done) {
    return Launch(std::move(token), Body<R>(std::move(work)), Handler<R>(std::move(done)), Kind::kQuiet);
  }

  // Sets the stop flag of every job started with StartStoppable, keeping their handlers; false when
  // there was none left to stop. The overlay says that the job is stopping.
  bool RequestStop();

  // Jobs started whose result has not been handled yet.
  int Running() const { return int(jobs_.size()); }
  // True when every stopped worker ended within `wait_ms`.
  bool Stop(int wait_ms = kStopWaitMs);
  // Stop, and refuse every later Start.
  bool Shutdown(int wait_ms = kStopWaitMs);

 protected:
  bool event(QEvent* event) override;

 private:
  using WorkFn = std::function<std::unique_ptr<Payload>(JobContext&)>;
  using HandlerFn = std::function<void(Payload&)>;
  enum class Kind { kQuiet, kBusy, kStoppable };
  struct Job {
    std::shared_ptr<JobState> state;
    HandlerFn handler;
    bool busy;
    bool stoppable;
  };

  template <typename R, typename Work>
  static WorkFn Body(Work work) {
    return [work = std::move(work)](JobContext& job) mutable -> std::unique_ptr<Payload> {
      return std::make_unique<PayloadOf<R>>(work(job));
    };
  }
  template <typename R, typename Done>
  static HandlerFn Handler(Done done) {
    return [done = std::move(done)](Payload& p) mutable { done(std::move(static_cast<PayloadOf<R>&>(p).value)); };
  }

  uint64_t Launch(std::string token, WorkFn work, HandlerFn handler, Kind kind);
  void Delivered(uint64_t id, Payload* result);
  void ShowProgress(uint64_t id, int n, int total, const QString& text);
  void UpdateOverlay();

  std::shared_ptr<Mailbox> mail_;
  std::shared_ptr<Mailbox> window_mail_;
  QPointer<BusyOverlay> overlay_;  // the window may delete its overlay before its runner
  std::map<uint64_t, Job> jobs_;
  uint64_t next_id_ = 1;
  bool shut_down_ = false;
};

}  // namespace quillet::ui
