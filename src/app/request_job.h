#pragma once
// A service request off the UI thread: the work runs on Qt's thread pool and its value comes back to
// the window's thread through the window's mailbox, so a window that closed meanwhile never sees it.
// The work must not touch the window: give it copies (addresses, token, form values).
#include <QThreadPool>
#include <functional>
#include <memory>
#include <utility>

#include "ui/mailbox.h"
#include "ui/window.h"

namespace quillet {

// The mail code of a finished request.
inline constexpr int kRequestDoneMail = 0x5151;

using RequestFinish = ui::PayloadOf<std::function<void()>>;

template <typename T>
void RunRequest(ui::Window* window, std::function<T()> work, std::function<void(T)> done) {
  std::shared_ptr<ui::Mailbox> mailbox = window->mailbox();
  QThreadPool::globalInstance()->start([mailbox, work = std::move(work), done = std::move(done)] {
    auto value = std::make_shared<T>(work());
    std::function<void()> finish = [done, value] { done(std::move(*value)); };
    mailbox->Post(kRequestDoneMail, std::make_unique<RequestFinish>(std::move(finish)));
  });
}

// For a window's OnMail: runs the handler of a finished request. True when the mail was one.
inline bool FinishRequest(int code, std::unique_ptr<ui::Payload>& payload) {
  if (code != kRequestDoneMail) return false;
  if (auto* finish = dynamic_cast<RequestFinish*>(payload.get())) finish->value();
  return true;
}

}  // namespace quillet
