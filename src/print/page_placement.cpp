#include "print/page_placement.h"

#include <algorithm>

namespace quillet {
namespace {

struct Span {
  double sourceStart = 0;
  double sourceLength = 0;
  double targetOffset = 0;  // from the printable area's start
};

// One axis, in printed pixels: a page of `length` with content from `first` to `last` on a printable
// extent of `room`.
Span PlaceAxis(double length, double first, double last, double room, bool centre) {
  if (length <= room) return {0, length, centre ? (room - length) / 2 : 0};
  // The page is too long: print a window of `room` that holds all of the content, cutting white only.
  const double lowest = std::max(0.0, last - room);
  const double highest = std::max(lowest, std::min(first, length - room));
  const double start = centre ? std::clamp((length - room) / 2, lowest, highest) : lowest;
  return {start, room, 0};
}

}  // namespace

PagePlacement PlacePage(double pageWidth, double pageHeight, PrintRect content, PrintRect printable,
                        bool centreHorizontally, bool centreVertically) {
  PagePlacement placement;
  if (pageWidth <= 0 || pageHeight <= 0 || printable.Empty()) return placement;
  if (content.Empty()) content = {0, 0, 0, 0};
  double scale = 1;
  if (content.width > printable.width) scale = std::min(scale, printable.width / content.width);
  if (content.height > printable.height) scale = std::min(scale, printable.height / content.height);

  const Span x = PlaceAxis(pageWidth * scale, content.x * scale, (content.x + content.width) * scale, printable.width,
                           centreHorizontally);
  const Span y = PlaceAxis(pageHeight * scale, content.y * scale, (content.y + content.height) * scale,
                           printable.height, centreVertically);
  placement.scale = scale;
  placement.source = {x.sourceStart / scale, y.sourceStart / scale, x.sourceLength / scale, y.sourceLength / scale};
  placement.target = {printable.x + x.targetOffset, printable.y + y.targetOffset, x.sourceLength, y.sourceLength};
  return placement;
}

}  // namespace quillet
