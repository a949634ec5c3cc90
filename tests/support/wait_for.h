#pragma once
// Waiting for a window's work in a test: the event loop runs until `done` holds or `ms` have passed.
// Qt's QTRY_ macros report to QTest, not to gtest; this returns the outcome for an ASSERT or EXPECT.
#include <QTest>

namespace quillet::test {

template <typename F>
bool WaitFor(F done, int ms = 20000) {
  return QTest::qWaitFor(done, ms);
}

}  // namespace quillet::test
