// The OFD page renderer on models built in code: page sizes, path and text rules, fonts, colours,
// pictures and the page composition. Every check looks at pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <atomic>
#include <cstdlib>

#include "ofd/ofd_page_composer.h"
#include "ofd/ofd_renderer.h"
#include "ofd_fixtures.h"
#include "render_test_util.h"

namespace quillet {
namespace {

using test::InkColumnRuns;
using test::InkCount;
using test::IsInk;
using test::MakePath;
using test::MakeText;

// Pixels per millimetre at 96 dpi, about 3.78.
constexpr float k96 = 96 / 25.4f;

TEST(OfdRendererPage, SizeIsThePagePlusOneMillimetreCut) {
  struct Case {
    Box area, physical;
    float scale;
    int width, height;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 210, 140}, k96, 797, 532},      // no AreaBox: the PhysicalBox
      {{0, 0, 210, 140}, {0, 0, 210, 297}, k96, 797, 532},  // the page's own area wins
      {{0, 0, 210, 140}, {}, 150 / 25.4f, 1246, 832},
      {{}, {}, k96, 3, 3},  // empty model: one millimetre
  };
  for (const Case& c : cases) {
    OfdModel model;
    model.page.AreaBox = c.area;
    model.document.PageArea.PhysicalBox = c.physical;
    OfdRenderer renderer(model, c.scale);
    QImage page = renderer.RenderPage();
    EXPECT_EQ(page.width(), c.width);
    EXPECT_EQ(page.height(), c.height);
    EXPECT_EQ(page.pixel(0, 0), 0xFFFFFFFFu) << "a page is white";
  }
}

// The seal is laid over the invoice page, so a white background would hide the text beneath it.
TEST(OfdRendererPage, SealPictureStaysTransparent) {
  OfdModel model = test::PageModel(40, 40);
  model.sealPicture = true;
  QImage page = OfdRenderer(model, k96).RenderPage();
  EXPECT_EQ(qAlpha(page.pixel(10, 10)), 0);
}

TEST(OfdRendererPath, CommandsAndTheirNumbers) {
  OfdModel model = test::PageModel(40, 40);
  // Ten pixels per millimetre make positions easy to read: the line at y = 5 mm is centred on row
  // 50, and its 0.5 mm width covers about five rows. Row 80 is 3 mm lower and stays clear.
  OfdRenderer renderer(model, 10);
  const Box box{0, 0, 20, 10};
  const QImage line = renderer.DrawPagePath(MakePath("M 1 5 L 11 5", box));
  const QImage lineThenC = renderer.DrawPagePath(MakePath("M 1 5 L 11 5 C", box));
  const QImage quadratic = renderer.DrawPagePath(MakePath("M 0 0 Q 1 1 2 2", box));
  ASSERT_FALSE(line.isNull());
  EXPECT_GT(InkCount(line), 80) << "a 10 mm line at 10 px/mm";
  EXPECT_TRUE(IsInk(line.pixel(60, 50)));
  EXPECT_FALSE(IsInk(line.pixel(60, 80)));
  EXPECT_TRUE(IsInk(lineThenC.pixel(60, 50))) << "closing goes back along the line";
  EXPECT_NEAR(InkCount(lineThenC), InkCount(line), InkCount(line) / 4) << "and adds only its line joins";
  EXPECT_GT(InkCount(quadratic), 20) << "Q is a quadratic curve";
  // A null image has no rows and so no ink, so this holds whether empty data gives a blank picture
  // or none.
  EXPECT_EQ(InkCount(renderer.DrawPagePath(MakePath("", box))), 0);
}

TEST(OfdRendererPath, CurveIsDrawn) {
  OfdModel model = test::PageModel(40, 40);
  // The middle of this cubic curve is (P0 + 3·P1 + 3·P2 + P3) / 8. For x that is (1 + 3 + 27 + 9)
  // / 8 = 5 and for y (9 + 3 + 3 + 9) / 8 = 3, hence pixel (50, 30). Row 90 is the straight line
  // between the end points, where nothing may be drawn.
  const QImage curve = OfdRenderer(model, 10).DrawPagePath(MakePath("M 1 9 B 1 1 9 1 9 9", {0, 0, 10, 10}));
  EXPECT_TRUE(IsInk(curve.pixel(50, 30))) << "the top of the arch";
  EXPECT_FALSE(IsInk(curve.pixel(50, 90)));
}

TEST(OfdRendererPath, DefaultColourIsBlackOnThePageAndRedInTheSeal) {
  CT_Path path = MakePath("M 1 5 L 11 5", {0, 0, 20, 10});
  OfdModel page = test::PageModel(40, 40);
  OfdModel seal = test::PageModel(40, 40);
  seal.sealPicture = true;
  // The same path is drawn under both models, so the difference in colour can come only from the
  // sealPicture flag.
  const QRgb onPage = OfdRenderer(page, 10).DrawPagePath(path).pixel(60, 50);
  const QRgb inSeal = OfdRenderer(seal, 10).DrawPagePath(path).pixel(60, 50);
  EXPECT_GT(qAlpha(onPage), 200);
  EXPECT_LT(qRed(onPage) + qGreen(onPage) + qBlue(onPage), 30);
  EXPECT_TRUE(test::IsReddish(inSeal));
  // An explicit stroke colour replaces the default. The blue fill colour set next must leave no
  // trace, which the low sum of red and blue below verifies.
  path.StrokeColor.Value = "0 128 0";
  path.FillColor.Value = "0 0 255";  // a path is not filled unless it says so
  const QRgb green = OfdRenderer(page, 10).DrawPagePath(path).pixel(60, 50);
  EXPECT_GT(qGreen(green), 100);
  EXPECT_LT(qRed(green) + qBlue(green), 30);
}

TEST(OfdRendererPath, TemplatePathColours) {
  OfdModel model = test::PageModel(40, 40);
  OfdRenderer renderer(model, 10);
  // The line is centred 0.2 mm down and 0.25 mm wide, so at 10 px/mm it spans rows 0.75 to 3.25
  // and covers row 2 fully, the row sampled on the page below.
  CT_Path path = MakePath("M 0 0.2 L 10 0.2", {0, 0, 10, 0.4}, 0.25);
  EXPECT_GT(InkCount(renderer.DrawTemplatePath(path)), 50) << "no colour: the stroke is black";
  path.Stroke = false;
  EXPECT_EQ(InkCount(renderer.DrawTemplatePath(path)), 0) << "not stroked, not filled: invisible";
  path.Stroke = true;
  path.StrokeColor.Value = "156 82 35";
  EXPECT_GT(InkCount(renderer.DrawTemplatePath(path)), 50);
  // On a page: the template line shows where it lies, nothing where the unstroked one lies.
  model.templatePage.Paths.push_back(path);
  // The model holds its own copy of the stroked path, so changing this one leaves that copy alone.
  // The second path lies 20 mm lower, with its line at 20.2 mm, row 202.
  path.Stroke = false;
  path.Boundary.y = 20;
  model.templatePage.Paths.push_back(path);
  const QImage page = OfdRenderer(model, 10).RenderPage();
  EXPECT_TRUE(IsInk(page.pixel(50, 2)));
  EXPECT_EQ(page.pixel(50, 202), 0xFFFFFFFFu);
}

// A window no longer waiting for a page sets the stop flag: the drawing ends between objects and says so.
TEST(OfdRendererPage, TheStopFlagEndsTheDrawingBetweenObjects) {
  OfdModel model = test::PageModel(40, 40);
  model.page.Paths.push_back(MakePath("M 0 5 L 40 5", {0, 0, 40, 10}, 2));
  for (const bool stopped : {false, true}) {
    // The options keep a pointer to the flag, so it must outlive the render call.
    std::atomic<bool> stop{stopped};
    OfdRenderOptions options;
    options.stop = &stop;
    const OfdPageImages images = RenderOfdPageImages(model, 10, options);
    EXPECT_EQ(images.cutShort, stopped);
    // Ink must be present exactly when the flag was clear: a stopped drawing leaves the page
    // without the line, and a finished one must show it.
    EXPECT_EQ(InkCount(images.page) > 0, !stopped) << (stopped ? "stopped" : "drawn");
  }
}

TEST(OfdRendererColor, ParseColorValue) {
  // Three numbers give an opaque colour, and spare blanks do not matter. A number outside 0 to 255
  // keeps its low byte: 256 becomes 0 and -1 becomes 255. Fewer numbers give alpha 0, so "1 2" and
  // the empty string are fully transparent, while four numbers give opaque white.
  struct Case {
    const char* value;
    uint32_t argb;
  } cases[] = {
      {"128 0 0", 0xFF800000u}, {"0 0 0", 0xFF000000u},          {"", 0x000000FFu},
      {"1 2 3 4", 0xFFFFFFFFu}, {"255 255 255", 0xFFFFFFFFu},    {"256 0 0", 0xFF000000u},
      {"-1 0 0", 0xFFFF0000u},  {"  156   82 35 ", 0xFF9C5223u}, {"1 2", 0x00FF0102u},
  };
  for (const Case& c : cases) EXPECT_EQ(OfdRenderer::ParseColorValue(c.value), c.argb) << '"' << c.value << '"';
}

TEST(OfdRendererText, DeltaListsAndCharacters) {
  using V = std::vector<std::string>;
  // "g count distance" stands for that many equal distances, so "g 2 5" is 5, 5. Plain numbers may
  // stand before and after a group, as in the next line, where "g 3 2.5" puts three values between
  // 1 and 4.
  EXPECT_EQ(OfdRenderer::ExpandDeltaList({"g", "2", "5"}), (V{"5", "5"}));
  EXPECT_EQ(OfdRenderer::ExpandDeltaList({"1", "g", "3", "2.5", "4"}), (V{"1", "2.5", "2.5", "2.5", "4"}));
  EXPECT_EQ(OfdRenderer::ExpandDeltaList({"1", "g", "3"}), (V{"1"})) << "a short g ends the list";
  // The limit caps the expansion: a count of a million million stops at the four values asked for,
  // so a hostile or broken file cannot exhaust memory.
  EXPECT_EQ(OfdRenderer::ExpandDeltaList({"g", "1000000000000", "1"}, 4), (V{"1", "1", "1", "1"}));
  EXPECT_EQ(OfdRenderer::SplitCharacters("A￥江b"), (V{"A", "￥", "江", "b"}));
  // These are the first two bytes of the three-byte UTF-8 form of 江; the splitter must neither
  // read past the end nor drop them.
  EXPECT_EQ(OfdRenderer::SplitCharacters("\xE6\xB1"), (V{"\xE6\xB1"})) << "a cut sequence stays one piece";
}

// Glyph runs of a text object drawn at 10 px/mm.
std::vector<int> Runs(const CT_Text& text) {
  // Results are in pixels, ten to the millimetre. Counting runs as characters works for letters
  // such as H, whose crossbar inks the columns between its stems; a glyph with a blank column
  // inside would count twice.
  OfdModel model = test::PageModel(60, 20);
  return InkColumnRuns(OfdRenderer(model, 10).DrawTextObject(text));
}

TEST(OfdRendererText, CharactersFollowDeltaX) {
  // Same letter three times, so equal bearings: 5 mm apart is 50 pixels.
  auto runs = Runs(MakeText("HHH", {0, 0, 40, 10}, 1, 7, 5, "g 2 5"));
  // Fatal on purpose, since the next lines index the runs.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NEAR(runs[1] - runs[0], 50, 1);
  EXPECT_NEAR(runs[2] - runs[1], 50, 1);
  EXPECT_EQ(Runs(MakeText("ABC", {0, 0, 40, 10}, 1, 7, 5, "g 2 5")).size(), 3u);
  // More distances than characters: only the characters there are.
  EXPECT_EQ(Runs(MakeText("HH", {0, 0, 40, 10}, 1, 7, 5, "5 5 5")).size(), 2u);
  // DeltaY alone stacks the characters.
  OfdModel model = test::PageModel(60, 20);
  // The first baseline is at 6 mm and the second 8 mm lower at 14 mm, row 140. Row 135 lies
  // between the two baselines and can hold ink only from the second H; two columns past the left
  // edge is inside its stem. A single run shows that both letters share their columns.
  QImage stacked = OfdRenderer(model, 10).DrawTextObject(MakeText("HH", {0, 0, 10, 20}, 1, 6, 5, "", "8"));
  EXPECT_EQ(InkColumnRuns(stacked).size(), 1u);
  EXPECT_TRUE(IsInk(stacked.pixel(InkColumnRuns(stacked)[0] + 2, 135)));
}

// Real invoices give fewer distances than characters ("单 位" with one for three); the characters past the
// last distance follow by their own advance instead of vanishing.
TEST(OfdRendererText, CharactersPastTheDistancesFollowByTheirAdvance) {
  // The spacing without distances is the font's own advance, used below as the measure for the
  // last character.
  const auto plain = Runs(MakeText("HHH", {0, 0, 40, 10}, 1, 7));
  ASSERT_EQ(plain.size(), 3u) << "no distances at all";
  EXPECT_NEAR(plain[2] - plain[1], plain[1] - plain[0], 1);
  EXPECT_LT(plain[1] - plain[0], 50) << "an H of 5 mm advances less than 5 mm";
  // One distance for three characters: the second starts 20 mm, 200 pixels, after the first, and
  // the third has no distance left.
  const auto partly = Runs(MakeText("HHH", {0, 0, 40, 10}, 1, 7, 5, "20"));
  ASSERT_EQ(partly.size(), 3u);
  EXPECT_NEAR(partly[1] - partly[0], 200, 1) << "the given distance";
  EXPECT_NEAR(partly[2] - partly[1], plain[1] - plain[0], 1) << "then the H's own advance";
}

TEST(OfdRendererText, BaselineLandsOnTextCodeXY) {
  OfdModel model = test::PageModel(60, 20);
  QImage image = OfdRenderer(model, 10).DrawTextObject(MakeText("H", {0, 0, 20, 10}, 2, 8));
  // 8 mm is pixel row 80, and the glyph stands on that edge, so its last inked row is 79.
  EXPECT_NEAR(test::LowestInkRow(image), 79, 1) << "H sits on the baseline at Y = 8 mm";
  ASSERT_FALSE(InkColumnRuns(image).empty());
  EXPECT_NEAR(InkColumnRuns(image)[0], 20, 5) << "starts at X = 2 mm, give or take its bearing";
}

// Small text is drawn at the page's own scale (antialiased, unhinted), not at 10 px/mm and scaled down
// afterwards: the look is the same, the characters in the same columns, at a seventh of the pixels.
TEST(OfdRendererText, SmallScalesDrawDirectlyWithTheSameLook) {
  OfdModel model = test::PageModel(60, 20);
  // The single distance places the second H; 发 and 票 follow by their advance, so that road is
  // compared across scales too.
  const CT_Text text = MakeText("HH发票", {0, 0, 30, 10}, 1, 7, 5, "6");
  const QImage atTen = OfdRenderer(model, 10).DrawTextObject(text);
  for (const float scale : {2.5f, 96 / 25.4f, 4.0f, 6.0f}) {
    SCOPED_TRACE(std::to_string(scale) + " px/mm");
    const QImage direct = OfdRenderer(model, scale).DrawTextObject(text);
    // The size is 5, so half an em is 2.5 mm: 32.5 mm at 2.5 px/mm is 81.25, cut to 81.
    ASSERT_EQ(direct.width(), int((30 + 2.5) * scale)) << "Boundary plus half an em of room, at the page's scale";
    // The reference look is the 10 px/mm drawing resized to the same pixels, which lets the two be
    // compared point by point.
    const QImage scaled = OfdRenderer::ResizeBitmap(atTen, direct.width(), direct.height());
    double difference = 0;
    // Both drawings are black, so alpha alone holds the coverage. The sum divided by 255 is a
    // number of full pixels, and divided by the ink count a share of the text; the floor of 1 on
    // the ink avoids dividing by zero.
    for (int y = 0; y < direct.height(); ++y)
      for (int x = 0; x < direct.width(); ++x)
        difference += std::abs(qAlpha(direct.pixel(x, y)) - qAlpha(scaled.pixel(x, y)));
    const double ink = std::max(1, InkCount(scaled));
    EXPECT_LT(difference / 255 / ink, 0.5) << "coverage differs by less than half of the inked pixels";
    const auto runs = InkColumnRuns(direct), expected = InkColumnRuns(scaled);
    // A Chinese character may break into several runs, so the test asks for equal numbers of runs
    // rather than a fixed count.
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_NEAR(runs[i], expected[i], 1) << "character " << i;
  }
  const QImage atTwenty = OfdRenderer(model, 20).DrawTextObject(text);
  const auto runs = InkColumnRuns(atTwenty);
  ASSERT_GE(runs.size(), 2u);
  // The first two runs are the H's, and their distance of 6 mm is 120 pixels at 20 px/mm.
  EXPECT_NEAR(runs[1] - runs[0], 120, 1);
}

TEST(OfdRendererText, FontIdsAndStandIns) {
  OfdModel model = test::PageModel(60, 20);
  // ID 1 appears in both lists with different names to show which list wins, and ID 3 names a
  // family that is not installed. ID 99, used below, is in neither list.
  model.publicFonts = {{"1", "微软雅黑", "", "", ""}, {"2", "楷体", "", "", ""}, {"3", "NoSuchFamily", "", "", ""}};
  model.documentRes.Fonts = {{"1", "宋体", "", "", ""}, {"4", "黑体", "", "", ""}};
  OfdRenderer renderer(model, 10);
  EXPECT_EQ(renderer.ResolveFontFamily("1"), "微软雅黑") << "public resources first";
  EXPECT_EQ(renderer.ResolveFontFamily("4"), "黑体");
  EXPECT_EQ(renderer.ResolveFontFamily("99"), "微软雅黑");
  // Everything but the font ID is fixed, so two pictures are equal when the same face drew them
  // and a difference means another face.
  auto draw = [&](const std::string& font) {
    CT_Text text = MakeText("发票", {0, 0, 20, 10}, 1, 7, 5, "5");
    text.Font = font;
    return renderer.DrawTextObject(text);
  };
  const QImage unknownId = draw("99");
  EXPECT_GT(InkCount(unknownId), 200) << "text never vanishes for a font";
  EXPECT_EQ(unknownId, draw("1")) << "an unknown ID draws as 微软雅黑";
  EXPECT_EQ(draw("4"), draw("1")) << "黑体 and 微软雅黑 share the sans stand-in";
  EXPECT_NE(draw("2"), draw("1")) << "楷体 has its own face";
  EXPECT_GT(InkCount(draw("3")), 200) << "a family not installed still draws";
}

TEST(OfdRendererText, ColourAndYuanSign) {
  OfdModel model = test::PageModel(60, 20);
  CT_Text text = MakeText("￥", {0, 0, 10, 10}, 1, 7);
  text.FillColor.Value = "128 0 0";
  const QImage image = OfdRenderer(model, 10).DrawTextObject(text);
  int red = 0;
  // Only fully covered pixels are counted, as those at a glyph's antialiased edge have a lower
  // alpha. The count thus shows the fill colour itself, not a blend.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) red += qAlpha(image.pixel(x, y)) == 255 && qRed(image.pixel(x, y)) == 128;
  EXPECT_GT(red, 30);
}

// A CTM's translation is in millimetres, as the object's own coordinates: at every scale a translated
// object lands where the same object written at the translated place lands.
TEST(OfdRendererCtm, TranslationIsInMillimetresAtEveryScale) {
  OfdModel model = test::PageModel(60, 40);
  // A CTM "a b c d e f" sends (x, y) to (ax + cy + e, bx + dy + f). In the second case the plain x
  // is 2 + 5 / 0.89, because the scaling by 0.89 also applies to it: both give 6.78 mm. In the
  // third, (4, 0) goes to (20, 4 - 2) with the translation and (2, -20) goes to (20, 2) without
  // it, the same point.
  struct TextCase {
    const char* ctm;
    float x, y;
    const char* plainCtm;  // the same drawing without the translation
    float plainX, plainY;
  } texts[] = {
      {"1 0 0 1 5 6", 2, 8, "", 7, 14},
      {"0.89 0 0 1 5 6", 2, 8, "0.89 0 0 1 0 0", 2 + 5 / 0.89f, 14},
      // Turned a quarter like the download-count watermark: (x, y) goes to (-y, x).
      {"0 1 -1 0 20 -2", 4, 0, "0 1 -1 0 0 0", 2, -20},
  };
  // A translation taken as pixels would match at one scale at best, so the same cases run at
  // three.
  for (float scale : {4.0f, 10.0f, 20.0f}) {
    OfdRenderer renderer(model, scale);
    for (const TextCase& c : texts) {
      SCOPED_TRACE(std::to_string(int(scale)) + " px/mm, CTM " + c.ctm);
      CT_Text moved = MakeText("HL", {0, 0, 30, 30}, c.x, c.y, 5, "6");
      moved.CTM = c.ctm;
      CT_Text plain = MakeText("HL", {0, 0, 30, 30}, c.plainX, c.plainY, 5, "6");
      plain.CTM = c.plainCtm;
      const QImage a = renderer.DrawTextObject(moved), b = renderer.DrawTextObject(plain);
      // Two blank pictures would agree in the checks below, so ink is required first.
      ASSERT_GT(InkCount(a), 20);
      // The runs fix the place across and the lowest row the place down; together they catch a
      // shift in either direction.
      EXPECT_EQ(InkColumnRuns(a), InkColumnRuns(b));
      EXPECT_EQ(test::LowestInkRow(a), test::LowestInkRow(b));
    }
    SCOPED_TRACE(std::to_string(int(scale)) + " px/mm, path");
    CT_Path moved = MakePath("M 1 1 L 9 1", {0, 0, 30, 30}, 0.5);
    moved.CTM = "1 0 0 1 5 6";
    const QImage a = renderer.DrawPagePath(moved);
    // The end points with (5, 6) already added: (1, 1) becomes (6, 7) and (9, 1) becomes (14, 7).
    const QImage b = renderer.DrawPagePath(MakePath("M 6 7 L 14 7", {0, 0, 30, 30}, 0.5));
    ASSERT_GT(InkCount(a), 0);
    EXPECT_EQ(InkColumnRuns(a), InkColumnRuns(b));
    EXPECT_EQ(test::LowestInkRow(a), test::LowestInkRow(b));
  }
}

// The picture is encoded in memory, since the model keeps images as the bytes of their files.
QByteArray PngOf(QColor color) {
  QImage square(8, 8, QImage::Format_ARGB32);
  square.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  square.save(&buffer, "PNG");
  return bytes;
}

TEST(OfdRendererImage, PicturesAreDrawnAtTheirBoundary) {
  OfdModel model = test::PageModel(60, 40);
  const QByteArray png = PngOf(Qt::blue);
  model.images["7"] = png.toStdString();
  // Starts with the JBIG2 file signature, which is what sets this picture apart from the PNG; the
  // remaining bytes need not decode.
  model.images["8"] = "\x97JB2\r\n\x1a\n not for Qt";
  CT_Image picture;
  picture.ResourceID = "7";
  picture.Boundary = {10, 10, 20, 20};
  // The CTM stretches the unit square of a picture to 20 mm, the full Boundary. At 4 px/mm the
  // first picture covers pixels 40 to 120 each way, with its centre at 80; the second is centred
  // at 45 mm, pixel 180.
  picture.CTM = "20 0 0 20 0 0";
  model.page.Images.push_back(picture);
  picture.ResourceID = "8";
  picture.Boundary = {35, 10, 20, 20};
  model.page.Images.push_back(picture);
  const QImage page = OfdRenderer(model, 4).RenderPage();
  EXPECT_EQ(page.pixel(80, 80), QColor(Qt::blue).rgba());
  EXPECT_EQ(page.pixel(35, 80), 0xFFFFFFFFu) << "nothing left of the Boundary";
  EXPECT_EQ(page.pixel(180, 80), 0xFFFFFFFFu) << "a JBIG2 picture takes the QR road";
}

TEST(OfdRendererImage, CtmTranslationIsInMillimetres) {
  OfdModel model = test::PageModel(60, 40);
  model.images["7"] = PngOf(Qt::blue).toStdString();
  CT_Image picture;
  picture.ResourceID = "7";
  picture.Boundary = {10, 10, 20, 20};
  picture.CTM = "10 0 0 10 5 5";  // a 10 mm square 5 mm into the Boundary
  model.page.Images.push_back(picture);
  // The square covers 15 to 25 mm on the page: Boundary corner 10 plus translation 5, and 10 wide.
  // The samples at 14 and 26 mm lie inside the Boundary but outside the square, so a picture
  // stretched over the whole Boundary would fail.
  for (float scale : {4.0f, 10.0f}) {
    const QImage page = OfdRenderer(model, scale).RenderPage();
    auto at = [&](float x, float y) { return page.pixel(int(x * scale), int(y * scale)); };
    EXPECT_EQ(at(20, 20), QColor(Qt::blue).rgba()) << scale;
    EXPECT_EQ(at(14, 14), 0xFFFFFFFFu) << scale;
    EXPECT_EQ(at(26, 26), 0xFFFFFFFFu) << scale;
  }
}

TEST(OfdPageComposer, SealAndQrWhereTheyArePrinted) {
  const float s = 150 / 25.4f;
  QImage page(int(211 * s), int(141 * s), QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  QImage seal(40, 20, QImage::Format_ARGB32_Premultiplied);
  seal.fill(Qt::transparent);
  // Only the left ten columns of the upper half are red. A sample 5 pixels in from the seal's
  // corner must be red, and one 20 pixels in falls on the transparent part and must show the page.
  QPainter(&seal).fillRect(0, 0, 10, 10, Qt::red);
  QImage qr(144, 144, QImage::Format_ARGB32);
  qr.fill(Qt::black);
  const QImage composed = ComposeOfdPage(page, seal, &qr, s);
  ASSERT_EQ(composed.size(), page.size());
  EXPECT_TRUE(test::IsReddish(composed.pixel(int(90 * s) + 5, int(8 * s) + 5)));
  EXPECT_EQ(composed.pixel(int(90 * s) + 20, int(8 * s) + 5), 0xFFFFFFFFu) << "transparent seal parts";
  EXPECT_EQ(composed.pixel(int(18.5 * s), int(13.5 * s)), 0xFF000000u) << "QR square centre";
  // The square reaches from 8.5 to 28.5 mm across. Two pixels beyond either side leave room for
  // rounding at the edges and still catch a square that is too wide.
  EXPECT_EQ(composed.pixel(int(8.5 * s) - 2, int(13.5 * s)), 0xFFFFFFFFu);
  EXPECT_EQ(composed.pixel(int(28.5 * s) + 2, int(13.5 * s)), 0xFFFFFFFFu) << "a 20 mm square";
  // Without a seal or a QR image the page must come back unchanged; the conversion gives both
  // sides the same pixel format.
  EXPECT_EQ(ComposeOfdPage(page, QImage(), nullptr, s), page.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// Template lines and labels that carry nothing of their own are drawn as their draw parameters say.
TEST(OfdRendererDrawParams, TemplateLinesAndLabelsTakeTheParameterColour) {
  const OfdModel model = LoadOfdDocumentFromMemory(fixtures::MakeInvoice(fixtures::DrawParamInvoiceParts()));
  const QImage page = OfdRenderer(model, 10).RenderPage();
  ASSERT_FALSE(page.isNull());
  // A tolerance of 40 per channel accepts slight blending and still tells green, near black and
  // white apart.
  auto near = [](QRgb pixel, int r, int g, int b) {
    return std::abs(qRed(pixel) - r) < 40 && std::abs(qGreen(pixel) - g) < 40 && std::abs(qBlue(pixel) - b) < 40;
  };
  // Lines are stroked with their stroke colour: the layer's chain gives green, 1 mm wide.
  EXPECT_TRUE(near(page.pixel(600, 110), 0, 128, 0)) << std::hex << page.pixel(600, 110);
  EXPECT_TRUE(near(page.pixel(600, 410), 0, 128, 0)) << std::hex << page.pixel(600, 410);  // in a block
  // At 10 px/mm the stroke is ten rows high; centred on row 110 it begins at 105, so row 104 must
  // still be white.
  EXPECT_EQ(page.pixel(600, 104), 0xFFFFFFFFu) << "one millimetre wide, not more";
  // Parameters that refer back to each other must not keep the renderer going round; the line
  // still gets a colour, (1, 2, 3).
  EXPECT_TRUE(near(page.pixel(600, 610), 1, 2, 3)) << std::hex << page.pixel(600, 610);  // a looping chain
  EXPECT_TRUE(near(page.pixel(600, 710), 0, 0, 0)) << "no parameter, no colour: the default black";
  int labelInk = 0, reddish = 0;
  // The label is looked for between 10 and 15 mm across and 50 and 55 mm down.
  for (int y = 500; y < 550; ++y) {
    for (int x = 100; x < 150; ++x) {
      if (!IsInk(page.pixel(x, y))) continue;
      ++labelInk;
      // Edge pixels blend with the white page and lose some of their colour, so red need only lead
      // green by 60, and half of the inked pixels suffice below.
      if (qRed(page.pixel(x, y)) > qGreen(page.pixel(x, y)) + 60) ++reddish;
    }
  }
  EXPECT_GT(labelInk, 20);
  EXPECT_GT(reddish, labelInk / 2) << "the label takes the layer's fill colour";
}

}  // namespace
}  // namespace quillet
