#include "ui/mailbox.h"

#include <QCoreApplication>
#include <QPointer>

namespace quillet::ui {

QEvent::Type MailEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

MailEvent::MailEvent(int code, std::unique_ptr<Payload> payload)
    : QEvent(EventType()), code_(code), payload_(std::move(payload)) {}

std::shared_ptr<Mailbox> Mailbox::Create(QObject* receiver) { return std::shared_ptr<Mailbox>(new Mailbox(receiver)); }

bool Mailbox::Post(int code, std::unique_ptr<Payload> payload) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued under the lock so that Close() cannot slip between the test and the post. Events still
    // queued when the receiver dies are deleted by Qt, and the payload with them.
    if (receiver_) {
      QCoreApplication::postEvent(receiver_, new MailEvent(code, std::move(payload)));
      return true;
    }
  }
  return false;  // payload freed here, outside the lock
}

void Mailbox::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  receiver_ = nullptr;
}

bool Mailbox::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receiver_ != nullptr;
}

namespace {

struct HeldMail {
  QPointer<QObject> receiver;
  int code;
  std::unique_ptr<Payload> payload;
};

int g_hold_depth = 0;

std::vector<HeldMail>& Held() {
  static std::vector<HeldMail> held;
  return held;
}

}  // namespace

MailHold::MailHold() { ++g_hold_depth; }

MailHold::~MailHold() {
  if (--g_hold_depth > 0) return;
  std::vector<HeldMail> held = std::move(Held());
  Held().clear();
  for (HeldMail& mail : held) {
    if (mail.receiver) QCoreApplication::postEvent(mail.receiver, new MailEvent(mail.code, std::move(mail.payload)));
  }
}

bool MailHold::Active() { return g_hold_depth > 0; }

bool MailHold::Defer(QObject* receiver, MailEvent* event) {
  if (g_hold_depth == 0) return false;
  Held().push_back({receiver, event->code(), event->TakePayload()});
  return true;
}

}  // namespace quillet::ui
