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

}  // namespace quillet::ui
