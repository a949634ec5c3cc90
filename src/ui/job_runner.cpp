/*
 * Runs each job on a detached thread and brings its result back as mail to the runner, handled on
 * the runner's own thread. Launch files the job in jobs_ under an id; event passes incoming mail
 * to ShowProgress or Delivered, which look that id up again. Mail for an id no longer filed is
 * ignored, which is how Stop silences a job. Worker and runner share only the JobState and the
 * mailboxes, held by shared pointers, so a late worker never reaches into the runner.
 */
#include "ui/job_runner.h"

#include <QLabel>
#include <QProgressBar>
#include <chrono>
#include <thread>
#include <vector>

#include "ui/busy_overlay.h"

namespace quillet::ui {
namespace {

// The runner's own mail codes; windows never see them.
constexpr int kResultCode = 1;
constexpr int kProgressCode = 2;

struct ResultMail {
  uint64_t id;
  std::unique_ptr<Payload> result;
};

struct ProgressMail {
  uint64_t id;
  int n;
  int total;
  std::string text;
};

}  // namespace

void JobContext::Progress(int n, int total, const std::string& text) {
  runner_mail_->Post(kProgressCode,
                     std::make_unique<PayloadOf<ProgressMail>>(ProgressMail{state_->id, n, total, text}));
}

bool JobContext::Post(int code, std::unique_ptr<Payload> payload) {
  if (!window_mail_) return false;
  return window_mail_->Post(code, std::move(payload));
}

JobRunner::JobRunner(QObject* owner, std::shared_ptr<Mailbox> window_mail)
    : QObject(owner), mail_(Mailbox::Create(this)), window_mail_(std::move(window_mail)) {}

JobRunner::~JobRunner() { Shutdown(); }

void JobRunner::SetOverlay(BusyOverlay* overlay) { overlay_ = overlay; }

uint64_t JobRunner::Launch(std::string token, WorkFn work, HandlerFn handler, Kind kind) {
  if (shut_down_) return 0;
  auto state = std::make_shared<JobState>();
  state->id = next_id_++;
  state->token = std::move(token);
  const bool busy = kind != Kind::kQuiet;
  jobs_[state->id] = Job{state, std::move(handler), busy, kind == Kind::kStoppable};
  if (busy) UpdateOverlay();
  // Everything is captured by value and `this` is left out, because the detached thread may
  // outlive the runner.
  std::thread([state, work = std::move(work), mail = mail_, window_mail = window_mail_]() mutable {
    JobContext context(state, mail, window_mail);
    std::unique_ptr<Payload> result = work(context);
    // A job stopped with the window delivers nothing: its result is freed here, on the worker.
    if (!state->stop || state->deliver_stopped)
      mail->Post(kResultCode, std::make_unique<PayloadOf<ResultMail>>(ResultMail{state->id, std::move(result)}));
    // Empty if the result was posted; otherwise this frees what a stopped job produced.
    result.reset();
    work = nullptr;  // what the work captured goes before the runner hears of the end
    {
      // Set under the mutex that Stop waits with, so the notice cannot fall between its test of
      // `ended` and its sleep.
      std::lock_guard<std::mutex> lock(state->mutex);
      state->ended = true;
    }
    state->ended_cv.notify_all();
  }).detach();
  return state->id;
}

bool JobRunner::RequestStop() {
  bool any = false;
  for (auto& [id, job] : jobs_) {
    // Jobs already stopping are passed over, so a second request returns false if nothing new was
    // reached.
    if (!job.stoppable || job.state->stop) continue;
    job.state->deliver_stopped = true;  // before the flag: the worker reads them in the other order
    job.state->stop = true;
    any = true;
  }
  if (any && overlay_) {
    overlay_->Stopping();
    if (QLabel* label = overlay_->text()) label->setText(QStringLiteral("正在停止，等待已开始的文件完成…"));
  }
  return any;
}

bool JobRunner::Stop(int wait_ms) {
  // Emptying jobs_ first lets UpdateOverlay hide the overlay and leaves results already in the
  // queue without an id to match, even those of jobs that RequestStop had marked for delivery.
  std::map<uint64_t, Job> stopped = std::move(jobs_);
  jobs_.clear();
  for (auto& [id, job] : stopped) job.state->stop = true;
  UpdateOverlay();
  // One deadline serves all jobs: three busy workers with wait_ms = 10000 cost 10 seconds
  // together, not 30. Once it has passed, wait_until still tests `ended`, so a finished job is
  // counted correctly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  bool all_ended = true;
  for (auto& [id, job] : stopped) {
    std::unique_lock<std::mutex> lock(job.state->mutex);
    if (!job.state->ended_cv.wait_until(lock, deadline, [&] { return job.state->ended; })) all_ended = false;
  }
  return all_ended;
}

// May run more than once, as the destructor calls it too; a repeat finds jobs_ empty and has no
// thread to wait for.
bool JobRunner::Shutdown(int wait_ms) {
  shut_down_ = true;
  mail_->Close();  // whatever a late worker posts is dropped
  return Stop(wait_ms);
}

bool JobRunner::event(QEvent* event) {
  if (event->type() != MailEvent::EventType()) return QObject::event(event);
  auto* mail = static_cast<MailEvent*>(event);
  // Tested before TakePayload, so mail that is deferred still holds its payload.
  if (shut_down_ || MailHold::Defer(this, mail)) return true;
  std::unique_ptr<Payload> payload = mail->TakePayload();
  if (mail->code() == kResultCode) {
    // The cast is unchecked and rests on the mail code alone, so each code must keep to its one
    // mail type.
    auto& result = static_cast<PayloadOf<ResultMail>&>(*payload).value;
    Delivered(result.id, result.result.get());
  } else if (mail->code() == kProgressCode) {
    const auto& p = static_cast<PayloadOf<ProgressMail>&>(*payload).value;
    ShowProgress(p.id, p.n, p.total, QString::fromUtf8(p.text.c_str()));
  }
  return true;
}

void JobRunner::Delivered(uint64_t id, Payload* result) {
  auto it = jobs_.find(id);
  if (it == jobs_.end() || !result) return;  // stopped meanwhile
  // Taken out of jobs_ before the handler runs, so the handler may start or stop jobs without
  // disturbing the entry in use, and Running() no longer counts this one.
  Job job = std::move(it->second);
  jobs_.erase(it);
  if (job.busy) UpdateOverlay();  // taken away before the handler, which may show a box
  job.handler(*result);
}

void JobRunner::ShowProgress(uint64_t id, int n, int total, const QString& text) {
  auto it = jobs_.find(id);
  if (it == jobs_.end() || !it->second.busy || !overlay_) return;
  if (QProgressBar* bar = overlay_->progress()) {
    // Without a known total the maximum becomes 0, which QProgressBar shows as a moving busy bar
    // when its minimum is 0 too.
    bar->setMaximum(total > 0 ? total : 0);
    bar->setValue(total > 0 ? n : 0);
  }
  // Once stopping, the overlay keeps saying so.
  if (QLabel* label = overlay_->text(); label && !text.isEmpty() && !it->second.state->stop) label->setText(text);
}

void JobRunner::UpdateOverlay() {
  if (!overlay_) return;
  bool busy = false;
  bool stoppable = false;
  for (const auto& [id, job] : jobs_) {
    busy = busy || job.busy;
    stoppable = stoppable || job.stoppable;
  }
  // SetStop is called only on a change: it enables the button again, which would undo Stopping
  // while a job is still winding down.
  if (stoppable != overlay_->Stoppable()) {
    if (stoppable)
      overlay_->SetStop([this] { RequestStop(); });
    else
      overlay_->SetStop(nullptr);
  }
  // Comes after SetStop, so that Show already lays out the stop button and gives it the focus.
  busy ? overlay_->Show() : overlay_->Hide();
}

}  // namespace quillet::ui
