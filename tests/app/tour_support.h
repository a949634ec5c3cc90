#pragma once
// What the tour programs share (they are not tests: they drive the real windows and save screenshots for
// looking at them by eye): a screenshot saved and said, waiting with the event loop running, a step
// that failed said.
#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <functional>

namespace quillet::tour {

// Grabs the widget once pending events have run and writes it to `path` (PNG).
inline void SaveShot(QWidget* w, const QString& path) {
  QApplication::processEvents();
  std::printf("%s %s\n", w->grab().save(path) ? "wrote" : "FAILED", qPrintable(path));
}

inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

inline bool Fail(const char* what) {
  std::printf("FAILED: %s\n", what);
  return false;
}

}  // namespace quillet::tour
