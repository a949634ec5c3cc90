#pragma once
// The outline of an OFD path object: its AbbreviatedData commands as a QPainterPath.
//
// S and M start a figure, L draws a line, Q and B quadratic and cubic Bézier curves, A an elliptical arc
// (rx ry rotation large-arc sweep x y), C closes the figure. A command's numbers may repeat it. Text
// that is no command or number is skipped. QtGui only.
#include <QPainterPath>
#include <string>

namespace quillet {

// Longer data is cut here; no real page object comes near it.
inline constexpr size_t kMaxPathTokens = 1u << 20;

QPainterPath ParseAbbreviatedData(const std::string& data);

}  // namespace quillet
