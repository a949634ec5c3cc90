// Printing through a real CUPS queue (scripts/pdf-printer) and reading the printed PDF back: the pages,
// their paper size and orientation, the invoice at its real size with a QR code that still reads, the
// printer's defaults afterwards, and what the user is told when the printer is missing or refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>  // cupsGetPPD: the refusing queue copies the shared queue's description
#pragma GCC diagnostic pop
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/files.h"
#include "pdf/pdf_engine.h"
#include "pdf_fixtures.h"
#include "print/cups_printer.h"
#include "print/document_pages.h"
#include "print/document_printer.h"
#include "print/page_placement.h"
#include "print_test_queue.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// A length in points becomes pixels as points / 72 * dpi: at 300 dpi the 12-point margin below is
// 50 px.
constexpr double kPointsPerInch = 72;
constexpr double kQueueMarginPoints = 12;  // the margins scripts/pdf-printer gives every paper

class PrintQueue : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. CUPS then looks for the user's saved options in
  // a fresh directory, so the developer's own defaults cannot change a result, and an lpoptions
  // file found there later was written by these tests.
  static void SetUpTestSuite() { test::UsePrivateCupsSettings(); }
};

// The size comes from the page bounds and the image from drawing the page, so a test that checks
// paper sizes can read the PDF at a low resolution.
struct PrintedPage {
  double widthPoints = 0;
  double heightPoints = 0;
  QImage image;  // at the queue's resolution
};

// Every page of a printed PDF, drawn at `dpi`.
std::vector<PrintedPage> ReadPrinted(const std::string& pdf, int dpi) {
  test::RecordingHost host;
  PdfEngine engine(&host);
  engine.Reset();
  // Set before Open, so that the document is drawn at this resolution from the start. Pixel sizes
  // measured in the tests depend on it.
  engine.SetResolution(dpi);
  engine.Open(pdf);
  std::vector<PrintedPage> pages;
  // The engine counts pages from 1, while the returned vector counts from 0: page 3 of the PDF is
  // pages[2].
  for (int number = 1; number <= engine.PageCount(); ++number) {
    engine.SetCurrentPage(number);
    engine.ShowPage(true, true);
    const auto image = engine.Image();
    const PdfRect bounds = engine.State().pageBounds;
    PrintedPage page{bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, {}};
    // The inner QImage wraps the engine's pixels without owning them. Converting to another format
    // gives the stored page pixels of its own, which stay valid after the engine moves on or is
    // destroyed. A page without an image keeps a null QImage but is still counted.
    if (image)
      page.image = QImage(image->Data(), image->Width(), image->Height(), image->Stride(), QImage::Format_ARGB32)
                       .convertToFormat(QImage::Format_RGB32);
    pages.push_back(page);
  }
  return pages;
}

// Prints the file and gives the path of the PDF that the queue wrote. The checks here don't stop
// the test, so an empty string stands for both no job and no output in time, and the caller has to
// assert that the path is not empty before reading it.
std::string PrintOrFail(const std::string& folder, const std::string& path, const PrintSettings& settings,
                        int expectedPages) {
  test::RecordingHost host;
  const PrintResult result = PrintDocumentFile(path, settings, &host);
  EXPECT_EQ(result.status, PrintResult::Status::kPrinted) << result.message;
  EXPECT_EQ(result.pages, expectedPages);
  EXPECT_TRUE(host.warnings.empty());
  // Without a job number there is no output to wait for, and waiting would take the full time
  // limit of WaitForJobPdf.
  if (result.jobId <= 0) return {};
  return test::WaitForJobPdf(folder, result.jobId).value_or("");
}

TEST_F(PrintQueue, InvoicePrintsAtItsRealSizeCentredWithSealAndReadableQr) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  QUILLET_REQUIRE_SAMPLES(samples);
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg missing";
  const std::string invoice = samples + "/ofd/vat_ordinary_jiangsu_2020.ofd";
  // No reported resolution becomes 0, which the next line turns into a failure before it is used
  // as a scale for the measurements.
  const int dpi = PrinterResolution(test::kPdfQueue).value_or(0);
  ASSERT_GT(dpi, 0);

  PrintSettings settings;
  settings.printerName = test::kPdfQueue;
  settings.paperName = "A4";
  settings.orientation = kPortrait;
  settings.centreHorizontally = settings.centreVertically = true;
  const std::string printed = PrintOrFail(folder, invoice, settings, 1);
  ASSERT_FALSE(printed.empty()) << "the queue wrote no PDF";

  const std::vector<PrintedPage> pages = ReadPrinted(printed, dpi);
  ASSERT_EQ(pages.size(), 1u);
  // A4 is 210 × 297 mm, about 595.3 × 841.9 points, hence the tolerance of one point.
  EXPECT_NEAR(pages[0].widthPoints, 595, 1);  // A4 portrait
  EXPECT_NEAR(pages[0].heightPoints, 842, 1);

  // The invoice as the window composes it, at the same resolution: the printed content has its size
  // and lies where centring on the printable area puts it.
  DocumentPages source(invoice, dpi, nullptr);
  // Both boxes are measured at the printer's resolution, so their pixel sizes can be compared
  // directly. The tolerance of 3 px leaves room for edges that shift when the printed PDF is drawn
  // again.
  const QImage page = source.Page(1);
  const PrintRect content = ContentBoxOf(page);
  const PrintRect onPaper = ContentBoxOf(pages[0].image);
  ASSERT_FALSE(content.Empty());
  EXPECT_NEAR(onPaper.width, content.width, 3) << "real size across";
  EXPECT_NEAR(onPaper.height, content.height, 3) << "real size down";
  const double margin = kQueueMarginPoints / kPointsPerInch * dpi;
  const double paperW = 595 / kPointsPerInch * dpi, paperH = 842 / kPointsPerInch * dpi;
  // The expected place comes from the same function that page_placement_test.cpp checks by itself.
  // At 300 dpi the margin is 50 px and the printable area about 2379 × 3408 px, both derived from
  // the paper size in points.
  const PagePlacement place = PlacePage(page.width(), page.height(), content,
                                        {margin, margin, paperW - 2 * margin, paperH - 2 * margin}, true, true);
  // content.x - place.source.x is how far the content lies inside the part of the page that is
  // kept; adding target.x moves it onto the paper. The sum needs no factor because the scale is 1,
  // as checked below.
  EXPECT_NEAR(onPaper.x, place.target.x + content.x - place.source.x, 3);
  EXPECT_NEAR(onPaper.y, place.target.y + content.y - place.source.y, 3);
  EXPECT_DOUBLE_EQ(place.scale, 1);

  // The seal prints red.
  int red = 0;
  // Looks at every second pixel both ways, a quarter of the page, so 200 hits stand for roughly
  // 800 red pixels.
  for (int y = 0; y < pages[0].image.height(); y += 2)
    for (int x = 0; x < pages[0].image.width(); x += 2) {
      const QRgb p = pages[0].image.pixel(x, y);
      red += qRed(p) > 180 && qGreen(p) < 120 && qBlue(p) < 120;
    }
  EXPECT_GT(red, 200) << "no seal on the printed page";

  // The QR reader takes a PNG file, so the printed page is saved first. Its text is compared with
  // the one listed for this sample, which shows that the code survived composing, printing and
  // drawing.
  const std::string png = test::MakeTempDir("printed") + "/page.png";
  ASSERT_TRUE(pages[0].image.save(QString::fromStdString(png)));
  EXPECT_EQ(test::ReadQrFromPng(png), test::SampleQrTexts(samples)["ofd/vat_ordinary_jiangsu_2020.ofd"]);
}

TEST_F(PrintQueue, EveryPdfPagePrintsOnItsOwnSheetInOrderAndTheChoiceStaysWithItsJob) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  const int dpi = PrinterResolution(test::kPdfQueue).value_or(0);
  ASSERT_GT(dpi, 0);
  // Three pages of 400 × 250 points, each with a black bar of (page number × 100) points.
  const std::string pdf = test::MakeTempDir("pdf") + "/three.pdf";
  std::vector<test::FixturePage> fixture;
  // The operands of re are x, y, width and height. The widest bar ends at 20 + 300 = 320 points,
  // inside the page, and the whole page fits the printable area of A5 landscape, so nothing has to
  // be cut or scaled.
  for (int i = 1; i <= 3; ++i) fixture.push_back({400, 250, "0 g 20 100 " + std::to_string(i * 100) + " 50 re f"});
  ASSERT_TRUE(test::WritePdf(pdf, fixture));

  PrintSettings settings;
  settings.printerName = test::kPdfQueue;
  settings.paperName = "A5";
  settings.orientation = kLandscape;
  const std::string printed = PrintOrFail(folder, pdf, settings, 3);
  ASSERT_FALSE(printed.empty()) << "the queue wrote no PDF";

  const std::vector<PrintedPage> pages = ReadPrinted(printed, dpi);
  ASSERT_EQ(pages.size(), 3u);
  const double margin = kQueueMarginPoints / kPointsPerInch * dpi;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NEAR(pages[i].widthPoints, 595, 1);  // A5 landscape
    EXPECT_NEAR(pages[i].heightPoints, 420, 1);
    const PrintRect bar = ContentBoxOf(pages[i].image);
    // The width tells the pages apart, so this also checks their order: at 300 dpi the second
    // page's bar is 200 / 72 * 300, about 833 px.
    EXPECT_NEAR(bar.width, (i + 1) * 100 / kPointsPerInch * dpi, 3) << "real size, this page's bar";
    EXPECT_NEAR(bar.height, 50 / kPointsPerInch * dpi, 3);
    // No centring: the page starts at the printable area's top-left corner.
    EXPECT_NEAR(bar.x, margin + 20 / kPointsPerInch * dpi, 3);
    // PDF measures y upwards from the bottom and the image downwards from the top. The bar's upper
    // edge is at 100 + 50 = 150 of 250 points, which leaves 100 points above it.
    EXPECT_NEAR(bar.y, margin + 100 / kPointsPerInch * dpi, 3);
  }

  // The printer's defaults are as they were: no lpoptions written, and a plain print of an A4 page
  // comes out on A4 at its real size.
  EXPECT_FALSE(PrinterDefault(test::kPdfQueue, "media"));
  EXPECT_FALSE(PrinterDefault(test::kPdfQueue, "orientation-requested"));
  for (const char* lpoptions : {"HOME", "CUPS_SERVERROOT"}) {
    // Both variables were set by SetUpTestSuite. Without that, getenv could return null, from
    // which a std::string must not be built.
    const std::string dir = std::getenv(lpoptions);
    EXPECT_FALSE(FileExists(dir + "/.cups/lpoptions") || FileExists(dir + "/lpoptions")) << lpoptions;
  }
  const std::string a4 = test::MakeTempDir("pdf") + "/a4.pdf";
  // The page is wider than the printable area, 595 against 595 - 2 * 12 = 571 points, but its bar
  // is 500 wide. Cutting the white edges is enough, so the bar must keep its size.
  ASSERT_TRUE(test::WritePdf(a4, {{595, 842, "0 g 20 700 500 50 re f"}}));
  // Paper and orientation are left unset on purpose: an A5 or landscape choice kept from the job
  // before would show in this sheet's size.
  PrintSettings plain;
  plain.printerName = test::kPdfQueue;
  const std::string again = PrintOrFail(folder, a4, plain, 1);
  ASSERT_FALSE(again.empty()) << "the queue wrote no PDF";
  const std::vector<PrintedPage> sheet = ReadPrinted(again, dpi);
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_NEAR(sheet[0].widthPoints, 595, 1);
  EXPECT_NEAR(sheet[0].heightPoints, 842, 1);
  EXPECT_NEAR(ContentBoxOf(sheet[0].image).width, 500 / kPointsPerInch * dpi, 3) << "printed at its real size";
}

TEST_F(PrintQueue, ThePageRangeIsPrintedAndTheCopiesAreAskedOfThePrinter) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  const int dpi = PrinterResolution(test::kPdfQueue).value_or(0);
  ASSERT_GT(dpi, 0);
  const std::string pdf = test::MakeTempDir("pdf") + "/four.pdf";
  std::vector<test::FixturePage> fixture;
  // The bars are 50, 100, 150 and 200 points wide, so a printed width identifies the fixture page
  // it came from.
  for (int i = 1; i <= 4; ++i) fixture.push_back({400, 250, "0 g 20 100 " + std::to_string(i * 50) + " 50 re f"});
  ASSERT_TRUE(test::WritePdf(pdf, fixture));
  struct Case {
    int first, last, copies;
    // A last page of 0 runs to the end, so {4, 0} gives page 4, and a last page past the end is
    // cut back, so {1, 9} gives all four.
    std::vector<int> pages;  // the fixture pages that come out, in order
  } cases[] = {{2, 3, 2, {2, 3}}, {4, 0, 1, {4}}, {1, 9, 3, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    PrintSettings settings;
    settings.printerName = test::kPdfQueue;
    settings.paperName = "A5";
    settings.orientation = kLandscape;
    settings.firstPage = c.first;
    settings.lastPage = c.last;
    settings.copies = c.copies;
    test::RecordingHost host;
    const PrintResult result = PrintDocumentFile(pdf, settings, &host);
    ASSERT_EQ(result.status, PrintResult::Status::kPrinted) << result.message;
    EXPECT_EQ(result.pages, int(c.pages.size()));
    // Copies are an attribute of the job and are not repeated in its PDF: two copies of pages 2
    // and 3 still give a file of two pages, as the size check below expects.
    EXPECT_EQ(test::JobCopies(result.jobId), c.copies);
    const std::optional<std::string> printed = test::WaitForJobPdf(folder, result.jobId);
    ASSERT_TRUE(printed);
    const std::vector<PrintedPage> pages = ReadPrinted(*printed, dpi);
    ASSERT_EQ(pages.size(), c.pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
      EXPECT_NEAR(ContentBoxOf(pages[i].image).width, c.pages[i] * 50 / kPointsPerInch * dpi, 3) << i;
  }
  PrintSettings empty;
  empty.printerName = test::kPdfQueue;
  // One past the fourth page, so the range is empty. This has a status of its own, and no job may
  // be created for it.
  empty.firstPage = 5;
  const PrintResult none = PrintDocumentFile(pdf, empty, nullptr);
  EXPECT_EQ(none.status, PrintResult::Status::kNothingToPrint);
  EXPECT_EQ(none.jobId, 0);
}

TEST_F(PrintQueue, EveryPageOfAnOfdDocumentPrintsOnItsOwnSheet) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  QUILLET_REQUIRE_SAMPLES(samples);
  const std::string invoice = samples + "/ofd/vat_ordinary_chongqing_2020_five_pages.ofd";
  PrintSettings settings;
  settings.printerName = test::kPdfQueue;
  settings.paperName = "A4";
  settings.orientation = kLandscape;
  const std::string printed = PrintOrFail(folder, invoice, settings, 5);
  ASSERT_FALSE(printed.empty()) << "the queue wrote no PDF";
  // A low resolution is enough here, since the test checks paper sizes and that no sheet is blank.
  const std::vector<PrintedPage> pages = ReadPrinted(printed, 36);
  ASSERT_EQ(pages.size(), 5u);
  for (const PrintedPage& page : pages) {
    EXPECT_NEAR(page.widthPoints, 842, 1);
    EXPECT_NEAR(page.heightPoints, 595, 1);
    EXPECT_FALSE(ContentBoxOf(page.image).Empty()) << "a blank sheet";
  }
}

// A queue of its own beside the shared one: the same output folder, with the shared queue's description
// (papers, margins) or none at all (a raw queue, which passes jobs on unread). Removed with the object.
class ExtraQueue {
 public:
  // The process id in the name keeps test runs on the same server from taking each other's queue.
  // If a step fails, added_ stays false: the tests then skip, and the destructor removes nothing.
  ExtraQueue(const std::string& folder, bool raw)
      : name_(std::string(raw ? "quillet-raw-" : "quillet-extra-") + std::to_string(getpid())) {
    std::string ppdOption;
    const char* ppd = nullptr;
    if (!raw) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      ppd = cupsGetPPD(test::kPdfQueue);  // a copy of the shared queue's, in a temporary file
#pragma GCC diagnostic pop
      if (!ppd) return;
      ppdOption = " -P '" + std::string(ppd) + "'";
    }
    // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs,
    // before it the option asks for encryption. Without -P the queue has no description and is
    // raw.
    const std::string add =
        "lpadmin -p '" + name_ + "' -E -v 'quillet-pdf:" + folder + "'" + ppdOption + " >/dev/null 2>&1";
    added_ = std::system(add.c_str()) == 0;
    // cupsGetPPD leaves its temporary file for the caller to delete. It must stay until lpadmin
    // has run, because the command reads it.
    if (ppd) std::remove(ppd);
  }
  ~ExtraQueue() {
    if (added_) std::system(("lpadmin -x '" + name_ + "' >/dev/null 2>&1").c_str());
  }
  bool Added() const { return added_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  bool added_ = false;
};

TEST_F(PrintQueue, APrinterThatCannotTakeTheJobIsToldApartFromAPaperItLacks) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  const std::string pdf = test::MakeTempDir("pdf") + "/one.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{200, 200, "0 g 10 10 50 50 re f"}}));
  // The first two rows fail before any paper matters. The third names a queue that exists, so the
  // paper alone is at fault and the message has to say so.
  struct Case {
    const char* printer;
    const char* paper;
    PrintResult::Status status;
    const char* words;  // in the message
  } cases[] = {
      {"no-such-printer", "A4", PrintResult::Status::kUnreachable, "无法连接打印机“no-such-printer”"},
      {"", "A4", PrintResult::Status::kUnreachable, "没有选择打印机"},
      {test::kPdfQueue, "Tabloid-Extra", PrintResult::Status::kPaperNotOffered, "不提供“Tabloid-Extra”纸张"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.paper);
    PrintSettings settings;
    settings.printerName = c.printer;
    settings.paperName = c.paper;
    settings.orientation = kPortrait;
    const PrintResult result = PrintDocumentFile(pdf, settings, nullptr);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.message.find(c.words), std::string::npos) << result.message;
    // None of these messages may say that the printer is not connected.
    EXPECT_EQ(result.message.find("未连接"), std::string::npos) << result.message;
    EXPECT_EQ(result.jobId, 0);
  }
}

// A raw queue lists no papers; it takes the job all the same.
TEST_F(PrintQueue, ARawQueueThatAcceptsJobsPrints) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  // The queue writes to the shared folder, and CUPS numbers jobs across the whole server, so
  // WaitForJobPdf finds this job's file as it does for the shared queue.
  const ExtraQueue raw(folder, true);
  if (!raw.Added()) GTEST_SKIP() << "lpadmin could not add a raw queue";
  const std::string pdf = test::MakeTempDir("pdf") + "/one.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{200, 200, "0 g 10 10 50 50 re f"}}));
  // One paper by name and one left empty: a queue without a list of papers must not make the named
  // one count as not offered.
  for (const char* paper : {"A5", ""}) {
    PrintSettings settings;
    settings.printerName = raw.Name();
    settings.paperName = paper;
    settings.orientation = kPortrait;
    const PrintResult result = PrintDocumentFile(pdf, settings, nullptr);
    EXPECT_EQ(result.status, PrintResult::Status::kPrinted) << paper << ": " << result.message;
    if (result.jobId > 0) EXPECT_TRUE(test::WaitForJobPdf(folder, result.jobId));
  }
}

// A queue of its own that refuses jobs, so the shared queue keeps working for the other tests.
TEST_F(PrintQueue, AJobThePrinterRefusesIsReportedWithThePrintersWords) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  const ExtraQueue queue(folder, false);
  if (!queue.Added()) GTEST_SKIP() << "lpadmin could not add a queue";
  // The queue still exists and can be looked up but turns jobs away, so this reaches kRefused and
  // not kUnreachable. The text after -r is the reason that CUPS gives, and the message must carry
  // it.
  std::system(("cupsreject -r '纸盒已空' '" + queue.Name() + "' >/dev/null 2>&1").c_str());
  const std::string pdf = test::MakeTempDir("pdf") + "/one.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{200, 200, "0 g 10 10 50 50 re f"}}));
  PrintSettings settings;
  settings.printerName = queue.Name();
  settings.orientation = kPortrait;
  const PrintResult result = PrintDocumentFile(pdf, settings, nullptr);
  EXPECT_EQ(result.status, PrintResult::Status::kRefused);
  EXPECT_EQ(result.jobId, 0);
  // rfind with position 0 looks at the start of the text alone, so 0 means that the message begins
  // with these words.
  EXPECT_EQ(result.message.rfind("打印机拒绝了打印任务：", 0), 0u) << result.message;
  EXPECT_NE(result.message.find("纸盒已空"), std::string::npos) << result.message;
}

#ifdef QUILLET_RENDER_PATH
struct RunResult {
  int status;
  std::string output;
};

// The arguments go to the shell as they are, so the caller has to quote paths. Output and errors
// share one file in a fresh directory, and one run's text can't mix with another's.
RunResult RunRender(const std::string& arguments) {
  const std::string out = test::MakeTempDir("run") + "/out.txt";
  const int raw = std::system(("'" QUILLET_RENDER_PATH "' " + arguments + " >'" + out + "' 2>&1").c_str());
  // std::system returns a wait status, not the exit code. A program ended by a signal has no exit
  // code and gives -1, which matches none of the statuses the test expects.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(out).value_or("")};
}

TEST_F(PrintQueue, QuilletRenderPrintsFromTheCommandLine) {
  QUILLET_REQUIRE_PDF_QUEUE(folder);
  const std::string pdf = test::MakeTempDir("pdf") + "/two.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{200, 200, "0 g 10 10 50 50 re f"}, {200, 200, "0 g 10 10 90 50 re f"}}));

  RunResult run = RunRender("'" + pdf + "' --print no-such-printer");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("无法连接打印机"), std::string::npos) << run.output;

  run = RunRender("'" + pdf + "' --print " + test::kPdfQueue + " --paper A4 --landscape --centre");
  ASSERT_EQ(run.status, 0) << run.output;
  int job = 0;
  // Other output may come before this line, so it is located first and the job number is then
  // parsed from there. sscanf returns 1 when the fixed words matched up to the number.
  const size_t line = run.output.find("2 page(s) sent to");
  ASSERT_NE(line, std::string::npos) << run.output;
  ASSERT_EQ(std::sscanf(run.output.c_str() + line, "2 page(s) sent to quillet-pdf as job %d", &job), 1);
  const std::optional<std::string> printed = test::WaitForJobPdf(folder, job);
  ASSERT_TRUE(printed);
  const std::vector<PrintedPage> pages = ReadPrinted(*printed, 72);
  ASSERT_EQ(pages.size(), 2u);
  // The second page is measured because it shows that --paper and --landscape hold beyond the
  // first sheet.
  EXPECT_NEAR(pages[1].widthPoints, 842, 1);
  EXPECT_NEAR(pages[1].heightPoints, 595, 1);
}
#endif

}  // namespace
}  // namespace quillet
