#pragma once
// Where a page goes on the paper. Pages print at their real size, at the printer's own resolution; a
// page larger than the printable area loses its white margins first, and is scaled down only as far as
// its printed content needs to fit. Content is never cut.
namespace quillet {

struct PrintRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

struct PagePlacement {
  PrintRect source;  // the part of the page image that is printed, in page pixels
  PrintRect target;  // where it lands on the paper, in paper pixels (same resolution as the page)
  double scale = 1;  // target size / source size; 1 unless the content is larger than the printable area
};

// `pageWidth` × `pageHeight`: the page image; `content`: the box of its printed (non-white) pixels, empty
// for a blank page; `printable`: the paper's printable area. Without centring the page starts at the
// printable area's top-left corner; with it, the page's middle sits on the printable area's middle.
PagePlacement PlacePage(double pageWidth, double pageHeight, PrintRect content, PrintRect printable,
                        bool centreHorizontally, bool centreVertically);

}  // namespace quillet
