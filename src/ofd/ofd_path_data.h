#pragma once
// The outline of an OFD path object: its AbbreviatedData commands as a QPainterPath.
//
// S and M start a figure, L draws a line, Q and B quadratic and cubic Bézier curves, A an elliptical arc
// (rx ry rotation large-arc sweep x y), C closes the figure. A command's numbers may repeat it. Text
// that is no command or number is skipped. QtGui only.
#include <QPainterPath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// Longer data is cut here; no real page object comes near it.
inline constexpr size_t kMaxPathTokens = 1u << 20;

// How much of the data a parse took.
struct PathDataUse {
  size_t commands = 0;  // drawing and closing commands taken
  bool cut = false;     // commands beyond `maxCommands` (or tokens beyond kMaxPathTokens) were left out
};

// At most `maxCommands` commands are taken; `use`, when given, says how many and whether any were left.
QPainterPath ParseAbbreviatedData(const std::string& data, size_t maxCommands = SIZE_MAX, PathDataUse* use = nullptr);

}  // namespace quillet
