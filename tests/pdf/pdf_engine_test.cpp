// Opening, page navigation, zoom and bad input of the PDF engine on documents written in the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "common/files.h"
#include "pdf_fixtures.h"
#include "qr_reader.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using test::FixturePage;
using test::RecordingHost;

// EXPECT is used because ASSERT cannot stand in a function that returns a value.
std::string Fixture(const std::vector<FixturePage>& pages, const std::string& name = "doc.pdf") {
  std::string path = test::MakeTempDir("pdf") + "/" + name;
  EXPECT_TRUE(test::WritePdf(path, pages));
  return path;
}

// Opens `path` the way a window does: reset, resolution, open.
void OpenAt(PdfEngine& engine, const std::string& path, int dpi, int page = 0) {
  // The order matters: the resolution and page are set after the reset and before Open, which
  // brings both into range. The default page 0 therefore opens page 1.
  engine.Reset();
  engine.SetResolution(dpi);
  engine.SetCurrentPage(page);
  engine.Open(path);
}

// Compares all bytes, alpha included, so a transparent pixel fails. An image without bytes would
// pass, which is why callers check the size as well.
bool AllWhite(const PageImage& image) {
  for (size_t i = 0; i < image.SizeInBytes(); ++i)
    if (image.Data()[i] != 255) return false;
  return true;
}

// The expected pixels are points × usedDpi / 72, rounded to the nearest whole number: 595 pt at 96
// dpi is 793.3, so 793, and 842 pt is 1122.7, so 1123.
struct SizeCase {
  float width, height;  // points
  int dpi;
  float usedDpi;  // after the clamp
  int pixelsWide, pixelsHigh;
};

TEST(PdfEngine, ImageSizeFollowsResolutionWithClamp) {
  // Resolutions 0 and 10 rise to 18, and 2000 falls to 1152, sixteen times 72. The last case
  // checks rounding on a tiny page: 10 pt at 18 dpi is 2.5 pixels and gives 3.
  const SizeCase cases[] = {
      {595, 842, 72, 72, 595, 842},     {595, 842, 96, 96, 793, 1123},    {595, 842, 0, 18, 149, 211},
      {595, 842, 10, 18, 149, 211},     {100, 50, 2000, 1152, 1600, 800}, {100, 50, 1152, 1152, 1600, 800},
      {612, 792, 432, 432, 3672, 4752}, {10, 10, 18, 18, 3, 3},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pt at " << c.dpi << " dpi");
    RecordingHost host;
    PdfEngine engine(&host);
    OpenAt(engine, Fixture({{c.width, c.height, ""}}), c.dpi);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_FLOAT_EQ(engine.State().resolution, c.usedDpi);
    auto image = engine.Image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), c.pixelsWide);
    EXPECT_EQ(image->Height(), c.pixelsHigh);
    // Rows follow one another without padding, at four bytes a pixel.
    EXPECT_EQ(image->Stride(), 4 * c.pixelsWide);
    EXPECT_EQ(engine.State().pageImageWidth, c.pixelsWide);
    EXPECT_EQ(engine.State().pageImageHeight, c.pixelsHigh);
  }
}

TEST(PdfEngine, PixelsAreBgraTopDown) {
  // A red square in the top-left corner of a 100 × 100 pt page, blue bottom-right.
  const std::string contents = "1 0 0 rg 0 90 10 10 re f 0 0 1 rg 90 0 10 10 re f";
  // PDF measures y upwards from the bottom, so the red square at y 90 to 100 must land in the
  // first ten rows of the image. A flipped image would show white at both sampled corners.
  PdfEngine engine;
  OpenAt(engine, Fixture({{100, 100, contents}}), 72);
  auto image = engine.Image();
  ASSERT_TRUE(image);
  auto pixel = [&](int x, int y) { return image->Data() + y * image->Stride() + 4 * x; };
  // The sample lies in the middle of the square, away from its edges. The bytes are B, G, R, A, so
  // red is the third.
  const unsigned char* red = pixel(5, 5);
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 255);
  EXPECT_EQ(red[3], 255);
  const unsigned char* blue = pixel(95, 95);
  EXPECT_EQ(blue[0], 255);
  EXPECT_EQ(blue[2], 0);
  const unsigned char* white = pixel(50, 50);
  // The bitwise AND is 255 only when all four bytes are 255.
  EXPECT_EQ(white[0] & white[1] & white[2] & white[3], 255);
}

TEST(PdfEngine, PageNumberIsClampedAtOpenAndPagesChange) {
  // The pages differ in width, so the width of the image tells which one was drawn.
  const std::string path = Fixture({{100, 100, ""}, {200, 100, ""}, {300, 100, ""}});
  // Numbers below 1 open the first page and numbers past the end open the last: -5 gives 1, and 99
  // gives 3.
  struct {
    int requested, opened, width;
  } cases[] = {{0, 1, 100}, {-5, 1, 100}, {2, 2, 200}, {3, 3, 300}, {99, 3, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    RecordingHost host;
    PdfEngine engine(&host);
    OpenAt(engine, path, 72, c.requested);
    EXPECT_EQ(engine.PageCount(), 3);
    EXPECT_EQ(engine.CurrentPage(), c.opened);
    ASSERT_TRUE(engine.Image());
    EXPECT_EQ(engine.Image()->Width(), c.width);
    EXPECT_TRUE(host.warnings.empty());
  }

  PdfEngine engine;
  OpenAt(engine, path, 72, 1);
  engine.SetCurrentPage(2);
  // The first argument asks for the page to be loaded, which a change of page number needs. The
  // zoom tests pass false to keep the loaded page.
  engine.ShowPage(true, true);
  EXPECT_EQ(engine.Image()->Width(), 200);
}

TEST(PdfEngine, ZoomReplaysTheRecordedPageWithoutReloading) {
  PdfEngine engine;
  OpenAt(engine, Fixture({{595, 842, "0 0 0 rg 100 100 200 200 re f"}}), 72);
  // These pointers are kept only to be compared, not followed. If they are unchanged after the
  // zoom, the recorded page was replayed and not loaded anew.
  const auto* contents = engine.State().contentsList;
  const auto* page = engine.State().page;
  ASSERT_TRUE(contents);
  engine.SetResolution(96);
  engine.ShowPage(false, true);
  EXPECT_EQ(engine.State().contentsList, contents);
  EXPECT_EQ(engine.State().page, page);
  // The new size proves that the image was really redrawn: 595 pt at 96 dpi is 793 pixels.
  EXPECT_EQ(engine.Image()->Width(), 793);
  EXPECT_EQ(engine.Image()->Height(), 1123);
}

TEST(PdfEngine, ImagesOutliveTheEngineStateThatDrewThem) {
  RecordingHost host;
  PdfEngine engine(&host);
  OpenAt(engine, Fixture({{50, 40, "0 0 0 rg 0 0 50 40 re f"}}), 72);
  engine.Present();
  ASSERT_EQ(host.presented.size(), 1u);
  // This shared pointer owns the image together with the engine and the host, so the pixels must
  // not depend on the engine's MuPDF context.
  std::shared_ptr<const PageImage> shown = host.presented[0];
  ASSERT_TRUE(shown);
  engine.SetResolution(144);
  engine.ShowPage(false, true);  // a zoom replaces the engine's image ...
  engine.Reset();                // ... and a reset drops the whole MuPDF context
  EXPECT_EQ(shown->Width(), 50);
  // The page is filled with black, so the first pixel has blue 0 and alpha 255. Reading it after
  // the reset shows that the memory is still held.
  EXPECT_EQ(shown->Data()[0], 0);  // ... but what the window shows is still there
  EXPECT_EQ(shown->Data()[3], 255);
}

TEST(PdfEngine, UnreadableFilesGiveOneWarningAndAWhitePage) {
  const std::string dir = test::MakeTempDir("bad");
  const std::string good = Fixture({{595, 842, "0 0 0 rg 10 10 100 100 re f"}, {595, 842, ""}});
  const std::string bytes = *ReadFileBytes(good);
  // The cases differ in how far they resemble a PDF: random-looking bytes, nothing at all, a
  // beginning cut after 15 bytes, and plain text. All must end in the same state.
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage.pdf", std::string(4096, '\x9c')},
      {"empty.pdf", ""},
      {"header_only.pdf", bytes.substr(0, 15)},
      {"not_a_pdf.txt", "hello, this is plain text\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    test::WriteFile(path, c.bytes);
    RecordingHost host;
    PdfEngine engine(&host);
    OpenAt(engine, path, 72, 1);
    // Comparing the whole list checks the text and that there was exactly one warning.
    EXPECT_EQ(host.warnings, std::vector<std::string>{"无法打开文档。"});
    // A failed open leaves no pages and current page 0, although page 1 was asked for. The image
    // is still there, so a window has something to show.
    EXPECT_EQ(engine.PageCount(), 0);
    EXPECT_EQ(engine.CurrentPage(), 0);
    ASSERT_TRUE(engine.Image());
    EXPECT_EQ(engine.Image()->Width(), 100);
    EXPECT_TRUE(AllWhite(*engine.Image()));
  }

  // A path with no file behind it takes the same way as an unreadable one.
  RecordingHost host;
  PdfEngine engine(&host);
  OpenAt(engine, dir + "/missing.pdf", 72);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"无法打开文档。"});
}

TEST(PdfEngine, MupdfsOwnNotesGoToTheVerboseLogNamingTheirSource) {
  const std::string good = Fixture({{595, 842, "0 0 0 rg 10 10 100 100 re f"}});
  std::string bytes = *ReadFileBytes(good);
  // A cross-reference table pointing past its objects: MuPDF repairs it and says so.
  const size_t xref = bytes.rfind("startxref");
  // rfind takes the last startxref, the one a reader starts from. The file is cut there and given
  // a false offset, while the objects before it stay whole and can be found by a scan.
  ASSERT_NE(xref, std::string::npos);
  const std::string path = test::MakeTempDir("repair") + "/repaired.pdf";
  test::WriteFile(path, bytes.substr(0, xref) + "startxref\n12\n%%EOF\n");
  // MuPDF's notes are for the verbose log only.
  for (bool verbose : {false, true}) {
    // The variable is set only in the second round and removed before the checks below, so that a
    // failure cannot carry it into other tests.
    if (verbose) setenv("QUILLET_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    {
      // The inner block ends the engine's life before the captured text is fetched, so notes
      // written while it is torn down are captured too.
      RecordingHost host;
      PdfEngine engine(&host);
      OpenAt(engine, path, 72, 1);
      EXPECT_EQ(engine.PageCount(), 1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QUILLET_DEBUG");
    // The comparison works both ways: the note must be missing in the quiet round and present in
    // the verbose one.
    EXPECT_EQ(err.find("quillet pdf: MuPDF: ") != std::string::npos, verbose) << err;
    std::istringstream lines(err);
    // rfind with position 0 tests the start of the line. A line that MuPDF wrote to stderr by
    // itself would lack the prefix and fail.
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("quillet ", 0), 0u) << line;
  }
}

TEST(PdfEngine, TruncatedFilesNeverCrashAndWarnAtMostOnce) {
  const std::string dir = test::MakeTempDir("cut");
  const std::string good = Fixture({{595, 842, "0 0 0 rg 10 10 100 100 re f"}, {595, 842, ""}});
  const std::string bytes = *ReadFileBytes(good);
  // The step is just over a 23rd of the file, which gives at most 23 cuts: 1000 bytes make a step
  // of 44, with cuts at 1, 45, 89 and so on up to 969.
  for (size_t cut = 1; cut < bytes.size(); cut += bytes.size() / 23 + 1) {
    SCOPED_TRACE(cut);
    const std::string path = dir + "/cut" + std::to_string(cut) + ".pdf";
    test::WriteFile(path, bytes.substr(0, cut));
    RecordingHost host;
    PdfEngine engine(&host);
    OpenAt(engine, path, 72, 1);
    // No warning is allowed as well as one, because a cut file may still be repaired well enough
    // to open. An image must exist either way.
    EXPECT_LE(host.warnings.size(), 1u);
    ASSERT_TRUE(engine.Image());
  }
}

TEST(PdfEngine, PageThatCannotLoadStaysAWhiteSquareAtEveryZoom) {
  // Page 2 of the tree is a cycle back to its parent.
  const std::string text =
      "%PDF-1.4\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Count 2 /Kids [3 0 R 2 0 R] >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >> endobj\n"
      "trailer << /Root 1 0 R /Size 4 >>\n%%EOF\n";
  // The text has no cross-reference table, so MuPDF has to find the objects by scanning. The page
  // count of 2 comes from the tree's /Count, although only one real page exists.
  const std::string path = test::MakeTempDir("cycle") + "/cycle.pdf";
  test::WriteFile(path, text);
  RecordingHost host;
  PdfEngine engine(&host);
  OpenAt(engine, path, 72, 2);
  EXPECT_EQ(engine.PageCount(), 2);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"无法载入此页。"});
  // Nothing was recorded for this page, so a zoom has no drawing to replay and must make the white
  // square itself.
  EXPECT_FALSE(engine.State().contentsList);
  EXPECT_EQ(engine.Image()->Width(), 100);
  engine.SetResolution(144);
  engine.ShowPage(false, true);
  // The white square is 100 pt a side and scales like a page: 100 × 144 / 72 is 200 pixels.
  EXPECT_EQ(engine.Image()->Width(), 200);
  EXPECT_EQ(engine.Image()->Height(), 200);
  EXPECT_TRUE(AllWhite(*engine.Image()));
  // Still the one warning from the load; the zoom adds none.
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST(PdfEngine, PageErrorsAreReportedOncePerLoad) {
  RecordingHost host;
  PdfEngine engine(&host);
  // The rectangle is valid, but the name /Missing is not among the page's resources, so the error
  // comes after part of the page has been drawn.
  OpenAt(engine, Fixture({{100, 100, "0 0 0 rg 0 0 10 10 re f /Missing Do"}}), 72);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"此页内容有错误。"});
  EXPECT_TRUE(engine.State().errored);
  ASSERT_TRUE(engine.Image());
  engine.SetResolution(96);
  engine.ShowPage(false, true);  // zooming an errored page says nothing more
  EXPECT_EQ(host.warnings.size(), 1u);
  // Warnings belong to a load and not to a drawing, so the same page gives its warning a second
  // time here.
  engine.ShowPage(true, true);  // loading it again reports again
  EXPECT_EQ(host.warnings.size(), 2u);
}

TEST(PdfEngine, ImageBeyondThePixelBudgetIsDrawnAtALowerResolution) {
  RecordingHost host;
  PdfEngine engine(&host);
  OpenAt(engine, Fixture({{595, 842, ""}}), 72);
  ASSERT_TRUE(host.warnings.empty());
  engine.SetResolution(100000);  // only Open clamps; 826 389 × 1 169 444 pixels would be 3.6 TiB
  engine.ShowPage(false, true);
  ASSERT_EQ(host.warnings.size(), 1u);
  // Only the beginning is compared, since the rest of the message carries numbers.
  EXPECT_EQ(host.warnings[0].rfind("此页过大", 0), 0u) << host.warnings[0];
  ASSERT_TRUE(engine.Image());
  EXPECT_LE(int64_t(engine.Image()->Width()) * engine.Image()->Height(), PdfEngine::kMaxPagePixels);
  // The state holds the resolution really used, not the one asked for.
  EXPECT_LT(engine.State().resolution, 100000);
  // The engine must recover from the oversized request: at 72 dpi the page has its normal width
  // again, with no further warning.
  engine.SetResolution(72);
  engine.ShowPage(false, true);
  ASSERT_TRUE(engine.Image());
  EXPECT_EQ(engine.Image()->Width(), 595);
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST(PdfEngine, HugePageOfAFewBytesStaysWithinThePixelBudget) {
  // 14400 pt square, the largest page PDF allows: 368 million pixels at 96 dpi.
  RecordingHost host;
  PdfEngine engine(&host);
  OpenAt(engine, Fixture({{14400, 14400, ""}}), 96);
  ASSERT_TRUE(engine.Image());
  // The width is widened before multiplying, so that the product cannot overflow an int.
  const int64_t pixels = int64_t(engine.Image()->Width()) * engine.Image()->Height();
  EXPECT_LE(pixels, PdfEngine::kMaxPagePixels);
  // The lower bound keeps the engine from giving up more sharpness than it must: the reduced image
  // has to use over half of the budget.
  EXPECT_GT(pixels, PdfEngine::kMaxPagePixels / 2);
  ASSERT_EQ(host.warnings.size(), 1u);
  // The message names the 96 dpi that was asked for, not the lower value used instead.
  EXPECT_EQ(host.warnings[0].rfind("此页过大，无法以 96 dpi 显示", 0), 0u) << host.warnings[0];
}

// The viewer shows these to its users as they are: in Chinese, with no English but the unit "dpi".
TEST(PdfEngine, WarningsSpeakTheUsersLanguage) {
  const std::string texts[] = {
      pdf_warnings::kCannotOpen,        pdf_warnings::kWrongPassword,
      pdf_warnings::kOutlineUnreadable, pdf_warnings::kPageUnloadable,
      pdf_warnings::kPageErrors,        pdf_warnings::kPageDrawnWithErrors,
      PdfEngine::kTooSlowText,          pdf_warnings::PageTooLarge(600, 300, PdfEngine::kMaxPagePixels),
  };
  // Each text is copied because the loop below cuts pieces out of it.
  for (std::string text : texts) {
    // The unit is removed wherever it occurs, so any Latin letter left over is a real failure.
    for (size_t at = text.find("dpi"); at != std::string::npos; at = text.find("dpi")) text.erase(at, 3);
    EXPECT_EQ(text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos) << text;
    // Six bytes are two Chinese characters in UTF-8, so an empty or one-character text fails.
    EXPECT_GE(text.size(), 6u) << text;
    // The common CJK characters begin at U+4E00, which UTF-8 writes as E4 B8 80. The cast is
    // needed because a signed char would make 0xE4 negative.
    EXPECT_GE(static_cast<unsigned char>(text[0]), 0xE4) << text;  // starts with a CJK character
  }
}

TEST(PdfEngine, EndlessDrawingStopsAtTheTimeBudget) {
  std::string contents;
  // Each line is 16 bytes, so the page holds 3.2 million bytes, below the 4 MiB checked next: many
  // drawing steps in a file of modest size.
  for (int i = 0; i < 200000; ++i) contents += "0 0 m 10 10 l S\n";
  const std::string path = Fixture({{200, 200, contents}});
  ASSERT_LT(FileSize(path), 4u << 20);
  RecordingHost host;
  PdfEngine engine(&host);
  engine.Reset();
  // OpenAt cannot be used here, because the budget has to be set between the reset and the open.
  engine.SetTimeBudget(1);
  engine.SetResolution(72);
  engine.Open(path);
  // This must be an ASSERT, since the next line reads the first element.
  ASSERT_FALSE(host.warnings.empty());
  EXPECT_EQ(host.warnings[0], PdfEngine::kTooSlowText);
  ASSERT_TRUE(engine.Image());              // what was drawn in time is shown
  EXPECT_FALSE(engine.State().incomplete);  // and not loaded again at every zoom
}

// A window draws on a worker: the render there is stopped by the window's flag, tells nothing, and leaves
// the page to be loaded again; the next page draws and is taken over by the engine.
TEST(PdfEngine, RenderOnAWorkerStopsAtTheFlagAndTheNextOneIsTaken) {
  const std::string path = test::MakeTempDir("pdf") + "/endless.pdf";
  // Compression keeps the long page under the 1 MiB checked below.
  test::FixtureOptions compressed;
  compressed.compress = true;
  ASSERT_TRUE(test::WritePdf(path, {test::EndlessPage(), {300, 200, "0 0 1 rg 10 10 50 50 re f"}}, compressed));
  ASSERT_LT(FileSize(path), 1u << 20);
  RecordingHost host;
  PdfEngine engine(&host);
  engine.Reset();
  engine.SetResolution(72);
  engine.SetCurrentPage(1);
  // With false, Open reads the document but draws nothing, so the page count is known while there
  // is no image yet. Drawing is left to the worker.
  engine.Open(path, false);
  ASSERT_EQ(engine.PageCount(), 2);
  EXPECT_FALSE(engine.Image());

  std::atomic<bool> stop{false};
  PdfPageRender stopped;
  // The worker alone uses the engine and writes `stopped` until it is joined; this thread touches
  // only the atomic flag in between.
  std::thread worker([&] { stopped = engine.RenderPage(true, &stop); });
  // Gives the worker time to get into the page, so that the flag interrupts work under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop = true;
  worker.join();
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.image);
  // A stopped render is no error of the page, so neither the result nor the host receives a
  // warning.
  EXPECT_TRUE(stopped.warnings.empty());
  EXPECT_TRUE(engine.State().incomplete);  // loaded again when shown again
  EXPECT_TRUE(host.warnings.empty());

  engine.SetCurrentPage(2);
  std::atomic<bool> keep{false};
  PdfPageRender drawn;
  // This flag is never raised, so the render runs to its end. It also shows that the earlier stop
  // does not stick to the engine.
  std::thread next([&] { drawn = engine.RenderPage(true, &keep); });
  next.join();
  EXPECT_FALSE(drawn.stopped);
  ASSERT_TRUE(drawn.image);
  EXPECT_EQ(drawn.image->Width(), 300);
  EXPECT_FALSE(engine.Image());  // not the engine's until accepted
  // Accept makes the worker's result the engine's own. The engine then holds the very same image,
  // not a copy, as the pointer comparison shows.
  engine.Accept(drawn);
  EXPECT_EQ(engine.Image(), drawn.image);
  EXPECT_TRUE(host.warnings.empty());
}

TEST(PdfEngine, RenderedQrSymbolReadsBack) {
  // Reading the symbol needs the external program zbarimg, so without it the test is skipped, not
  // failed.
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  const std::string text = "01,10,012001900111,51142414,47.26,20190720,65431824771847114698,8BDD,";
  PdfEngine engine;
  OpenAt(engine, Fixture({{595, 842, test::QrContents(text, 20, 20, 2.5f, 842)}}), 150);
  ASSERT_TRUE(engine.Image());
  // The text must come back exactly, which covers the page's drawing, its scaling to 150 dpi and
  // the image's pixel layout together.
  EXPECT_EQ(test::ReadQr(*engine.Image()), text);
}

// The prompt names the file alone; a name longer than 32 layout bytes (CJK characters count two) keeps its
// first 30 and gets "...", never half a character. The password dialog shows this same text.
TEST(PdfEngine, PasswordPromptTextNamesTheFileAndCutsLongNames) {
  const std::string a30(30, 'a');
  // One such character takes three bytes in UTF-8 but counts as two layout bytes, so a limit
  // counted in plain bytes would fail the cases below.
  const std::string cjk = "发";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Both slash and backslash end a folder name. Seventeen characters count 34, over 32, so fifteen
  // of them, 30, remain. With a leading "a" the sixteen characters make 33: "a" and fourteen
  // characters reach 29, and one more would make 31, so the cut comes at 29.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/u/docs/b.pdf", "b.pdf"},
      {"C:\\Users\\a\\b.pdf", "b.pdf"},
      {"dir\\sub/d.pdf", "d.pdf"},
      {"/x/" + std::string(32, 'n'), std::string(32, 'n')},          // 32 bytes: not long
      {"/x/" + std::string(33, 'n'), std::string(30, 'n') + "..."},  // 33 bytes
      {"/x/" + a30 + "0123456789", a30 + "..."},                     // 40 bytes
      {"/x/" + repeat(cjk, 16), repeat(cjk, 16)},                    // 32 layout bytes
      {"/x/" + repeat(cjk, 17), repeat(cjk, 15) + "..."},            // 34 → 30
      {"/x/" + repeat(cjk, 20), repeat(cjk, 15) + "..."},
      {"/x/a" + repeat(cjk, 16), "a" + repeat(cjk, 14) + "..."},  // never half a character
  };
  for (const auto& [path, shown] : cases) {
    // The whole sentence is compared, so the folder part of the path must not appear anywhere in
    // it.
    EXPECT_EQ(PdfEngine::PasswordPromptText(path), "The file \"" + shown + "\" is encrypted.") << path;
  }
}

}  // namespace
}  // namespace quillet
