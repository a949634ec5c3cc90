#pragma once
// Worker threads talk to their window through a Mailbox shared by both.
//
// Thread rules: Post may be called from any thread at any time. The window (UI thread) creates the
// mailbox and closes it when it is destroyed; from then on posts are dropped and their payloads freed
// on the posting thread. While open, a post becomes a MailEvent delivered on the window's thread;
// the payload's ownership passes with it.
#include <QEvent>
#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

namespace quillet::ui {

// Base of every record a worker hands to its window.
class Payload {
 public:
  virtual ~Payload() = default;
};

// A payload carrying one value, e.g. PayloadOf<std::string> for an answer text.
template <typename T>
class PayloadOf : public Payload {
 public:
  explicit PayloadOf(T v) : value(std::move(v)) {}
  T value;
};

class MailEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  MailEvent(int code, std::unique_ptr<Payload> payload);
  int code() const { return code_; }
  std::unique_ptr<Payload> TakePayload() { return std::move(payload_); }

 private:
  int code_;
  std::unique_ptr<Payload> payload_;
};

class Mailbox {
 public:
  // `receiver` gets the MailEvents; it must call Close() before it is destroyed.
  static std::shared_ptr<Mailbox> Create(QObject* receiver);

  // True when the message was queued; false when the window is gone (the payload is freed here).
  bool Post(int code, std::unique_ptr<Payload> payload = nullptr);
  // The receiver is going away: later posts are dropped. UI thread.
  void Close();
  bool IsOpen() const;

 private:
  explicit Mailbox(QObject* receiver) : receiver_(receiver) {}
  mutable std::mutex mutex_;
  QObject* receiver_;
};

// Mail held back while a box or dialog runs its own event loop in the middle of other work (an engine's
// warning inside Open or LoadPage, a password prompt): a mail handler must never run half-way through
// another handler or an engine call. Message boxes and the password prompt hold mail while they run;
// code that calls an engine holds it around the call. Mail that arrives meanwhile is posted again, in
// order, when the last hold ends. UI thread only.
class MailHold {
 public:
  MailHold();
  ~MailHold();
  MailHold(const MailHold&) = delete;
  MailHold& operator=(const MailHold&) = delete;

  static bool Active();
  // For receivers of MailEvents: while a hold is active, keeps the event's mail for `receiver` and
  // returns true (the receiver then ignores the event). Mail for a receiver that is gone by then is freed.
  static bool Defer(QObject* receiver, MailEvent* event);
};

}  // namespace quillet::ui
