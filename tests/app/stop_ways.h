#pragma once
// The ways a user stops a long job from its window, as the parameter of the tests that try each: the
// overlay's 停止, Escape, and the title bar's ✕.
#include <gtest/gtest.h>

#include <string>

namespace quillet::test {

enum class StopWay { kStopButton, kEscape, kCloseButton };

// Names the instantiated tests ".../StopButton", ".../Escape", ".../CloseButton".
inline std::string StopWayName(const ::testing::TestParamInfo<StopWay>& info) {
  switch (info.param) {
    case StopWay::kStopButton:
      return "StopButton";
    case StopWay::kEscape:
      return "Escape";
    case StopWay::kCloseButton:
      return "CloseButton";
  }
  return "";
}

}  // namespace quillet::test
