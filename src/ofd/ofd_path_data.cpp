/*
 * Turns path command text into a QPainterPath in a single pass over its tokens. Numbers gather
 * behind the current letter until the count from Arity is reached; then the lambda `run` draws the
 * command and empties the list, while the letter stays in force. Arcs go through ArcTo, which
 * replaces them with cubic curves. The limits are tested before a token is interpreted, so the
 * pass ends with the path drawn so far.
 */
#include "ofd/ofd_path_data.h"

#include <QPointF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ofd/ofd_readers.h"

namespace quillet {
namespace {

constexpr const char* kDelimiters = " \t\r\n,";

// How many numbers one command takes; 0 marks a letter that draws nothing with numbers. `run`
// indexes its numbers up to this count, so the two must change together.
int Arity(char command) {
  switch (command) {
    case 'S':
    case 'M':
    case 'L':
      return 2;
    case 'Q':
      return 4;
    case 'B':
      return 6;
    case 'A':
      return 7;
    default:
      return 0;
  }
}

bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

// An elliptical arc from `from` to `to` given as endpoints (as in SVG), appended as cubic curves.
void ArcTo(QPainterPath& path, QPointF from, double rx, double ry, double degrees, bool large, bool sweep, QPointF to) {
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0 || from == to) {
    path.lineTo(to);
    return;
  }
  const double phi = degrees * M_PI / 180;
  const double c = std::cos(phi), s = std::sin(phi);
  const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
  const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  // Above 1 the ellipse is too small to reach both points, and the radii grow by the square root.
  // From (0,0) to (10,0) with radii 2 and no rotation, x1 is -5, lambda is 25 / 4 = 6.25 and the
  // radii become 2 * 2.5 = 5.
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Rounding can leave num slightly below zero once the radii have grown to fit; the max keeps
  // that out of the square root.
  double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two centres fit the same end points; the flags choose between them.
  if (large == sweep) k = -k;
  const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
  const double theta = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  double delta = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - theta;
  if (sweep && delta < 0) delta += 2 * M_PI;
  if (!sweep && delta > 0) delta -= 2 * M_PI;
  // The unit circle's arc, stretched, turned and moved onto the ellipse.
  QTransform toEllipse;
  // QTransform applies the last call first: scale, shift to the centre, turn, then move to the
  // midpoint of the two points.
  toEllipse.translate((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
  toEllipse.rotateRadians(phi);
  toEllipse.translate(cx1, cy1);
  toEllipse.scale(rx, ry);
  // Each curve covers at most a quarter turn. A half circle gives 2, and the 1e-9 stops rounding
  // from making it 3.
  const int segments = int(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9));
  const double step = delta / std::max(1, segments);
  const double t = 4.0 / 3.0 * std::tan(step / 4);
  double a = theta;
  for (int i = 0; i < segments; ++i) {
    const double b = a + step;
    const QPointF p1(std::cos(a) - t * std::sin(a), std::sin(a) + t * std::cos(a));
    const QPointF p2(std::cos(b) + t * std::sin(b), std::sin(b) - t * std::cos(b));
    const QPointF p3(std::cos(b), std::sin(b));
    // The last curve ends on `to` itself, so rounding leaves no gap before the next command.
    path.cubicTo(toEllipse.map(p1), toEllipse.map(p2), i + 1 == segments ? to : toEllipse.map(p3));
    a = b;
  }
}

}  // namespace

QPainterPath ParseAbbreviatedData(const std::string& data, size_t maxCommands, PathDataUse* use) {
  QPainterPath path;
  PathDataUse taken;
  char command = 0;
  std::vector<double> numbers;
  QPointF start;
  auto run = [&]() {
    const double* n = numbers.data();
    const QPointF current = path.elementCount() ? path.currentPosition() : QPointF();
    switch (command) {
      case 'S':
      case 'M':
        path.moveTo(n[0], n[1]);
        start = QPointF(n[0], n[1]);
        break;
      case 'L':
        if (!path.elementCount()) path.moveTo(0, 0);
        path.lineTo(n[0], n[1]);
        break;
      case 'Q':
        if (!path.elementCount()) path.moveTo(0, 0);
        path.quadTo(n[0], n[1], n[2], n[3]);
        break;
      case 'B':
        if (!path.elementCount()) path.moveTo(0, 0);
        path.cubicTo(n[0], n[1], n[2], n[3], n[4], n[5]);
        break;
      case 'A':
        if (!path.elementCount()) path.moveTo(0, 0);
        ArcTo(path, current, n[0], n[1], n[2], n[3] != 0, n[4] != 0, QPointF(n[5], n[6]));
        break;
    }
    ++taken.commands;
    numbers.clear();
  };
  // Tokens are taken one at a time: a hostile path of millions of commands is never held as a list.
  size_t tokens = 0;
  for (size_t from = data.find_first_not_of(kDelimiters); from != std::string::npos;
       from = data.find_first_not_of(kDelimiters, from)) {
    const size_t end = std::min(data.find_first_of(kDelimiters, from), data.size());
    const std::string_view token(data.data() + from, end - from);
    from = end;
    if (taken.commands >= maxCommands || ++tokens > kMaxPathTokens) {
      taken.cut = true;
      break;
    }
    size_t at = 0;
    // A command letter written against its first number ("M10 20") still counts.
    if (!IsNumberStart(token[0])) {
      const char letter = token[0];
      if (letter == 'C' || letter == 'Z') {
        if (path.elementCount()) {
          path.closeSubpath();
          // Drawing that follows without a new S or M continues from the start of the closed
          // figure.
          path.moveTo(start);
          ++taken.commands;
        }
        command = 0;
      } else {
        command = Arity(letter) ? letter : 0;
      }
      // A new letter drops the numbers of a command left incomplete.
      numbers.clear();
      at = 1;
      if (at >= token.size()) continue;
    }
    if (!command) continue;
    const double value = ReadDecimal(token.substr(at));
    // Coordinates far off any page are clamped, which keeps the rasteriser away from overflow.
    numbers.push_back(std::clamp(value, -1e6, 1e6));
    // The letter stays set, so "L 1 2 3 4" draws two lines, while "M 1 2 3 4" moves twice and
    // draws none.
    if (int(numbers.size()) == Arity(command)) run();
  }
  if (use) *use = taken;
  return path;
}

}  // namespace quillet
