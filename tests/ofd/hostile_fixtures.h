#pragma once
// Small OFD packages that ask for far more work than their size suggests, as a hostile sender makes them:
// for the renderer's bounds and the fuzzer's seed corpus. Each is well under 250 KB.
#include <string>

#include "ofd_fixtures.h"

namespace quillet::fixtures {

// An invoice whose page holds `count` filled and stroked paths, each with Boundary "0 0 1000 1000" (a
// square metre on a 210 mm page), and `count` text objects of the same Boundary.
std::string MakeHugeBoundaryInvoice(int count);
// An invoice whose page draws picture "79" (a `side` × `side` grey PNG) with `objects` image objects.
std::string MakeRepeatedPictureInvoice(int side, int objects);
// The invoice of `parts` with `count` picture resources more, all of one entry holding `picture` (a PNG),
// each drawn once on the page.
std::string MakeManyPicturesInvoice(InvoiceParts parts, int count, const std::string& picture);
// An invoice whose page holds one stroked path of `commands` line commands, each from one corner of a
// `reach` millimetre square to the other, and one text of `characters` characters.
std::string MakeLongContentInvoice(int commands, int characters, double reach = 40);
// An invoice whose seal picture's page holds one path of `commands` line commands.
std::string MakeLongSealPictureInvoice(int commands);
// The default invoice whose page content entry inflates past the size the archive declares for it (a
// zip bomb's part, cut by the reader's bound).
std::string MakeCutPageInvoice();
// A PNG of one grey level, deflated by runs (no zlib needed).
std::string MakeGreyPng(int width, int height, unsigned char level);

}  // namespace quillet::fixtures
