// Documents built in code for the drawing rules of the standard beyond plain paths and text: clips by
// text, line styles from draw parameters, glyph transforms and text directions, blend modes, shadings
// and patterns, and the seals of every signature.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRawFont>
#include <string>
#include <vector>

#include "ofd/ofd_loader.h"
#include "ofd_fixtures.h"
#include "render_test_util.h"
#include "standard_documents.h"

namespace quillet {
namespace {

using namespace standard_documents;

// Builds a model with a single page whose objects are `objects`. The page part is P.xml under
// Doc_0; `more` adds resource parts beside it, and `commonData` must name a resource file for the
// document to refer to it, as the PublicRes tests do.
OfdModel OnePageModel(const std::string& objects, std::vector<fixtures::ZipEntry> more = {},
                      const std::string& commonData = "") {
  // `more` is taken by value, so adding the page part leaves the caller's list unchanged.
  more.push_back({"Doc_0/P.xml", OnePage(Layer(objects))});
  return LoadOfdDocumentFromMemory(Package(commonData, "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>", more));
}

// Ink in the rectangle from (x0, y0) to (x1, y1) millimetres, at every pixel.
int InkIn(const QImage& image, float x0, float y0, float x1, float y1) {
  // Both ranges leave out their end pixel, so rectangles that share an edge never count a pixel
  // twice. There is no bounds check, so the rectangle has to lie inside the image.
  int ink = 0;
  for (int y = int(y0 * kScale); y < int(y1 * kScale); ++y)
    for (int x = int(x0 * kScale); x < int(x1 * kScale); ++x) ink += test::IsInk(image.pixel(x, y));
  return ink;
}

// The ink's bounding box in pixels.
QRect InkBox(const QImage& image) {
  // The box starts as a null rectangle, and uniting that with one pixel gives just the pixel. A
  // page without ink therefore returns an empty box, which callers test with isEmpty() before
  // comparing its sides.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (test::IsInk(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// `attributes` is pasted straight after Font="1", so it must be empty or begin with a space.
// `children` has to hold the TextCode and, before it, a CGTransform if there is one.
std::string TextObject(const std::string& attributes, const std::string& children) {
  return "<ofd:TextObject ID=\"3\" Font=\"1\"" + attributes + ">" + children + "</ofd:TextObject>";
}

// A square filled through a clip whose area is the text "HH": only the letters' shapes are inked.
TEST(OfdStandardDrawing, ClipAreaOfText) {
  // The fragment opens with the ">" that ends the PathObject's start tag and stops short of the
  // ">" of its own closing tag, because it is spliced into finished XML below.
  const std::string clip =
      "><ofd:Clips><ofd:Clip><ofd:Area><ofd:Text Boundary=\"0 0 30 30\" Font=\"1\" Size=\"20\">"
      "<ofd:TextCode X=\"1\" Y=\"20\">HH</ofd:TextCode></ofd:Text></ofd:Area></ofd:Clip></ofd:Clips";
  std::string square = Square(5, 5, 30, "0 0 0");
  // Only the ">" before FillColor is replaced, which puts the Clips element ahead of the
  // FillColor. If Square wrote no such text, find would return npos and replace would throw.
  square.replace(square.find("><ofd:FillColor"), 1, clip + ">");
  const QImage page = Render(OnePageModel(square));
  // The 30 mm square is 300 pixels a side at ten pixels per millimetre, 90000 in all. The letters
  // must ink more than 4500 of them but fewer than 45000, so neither an empty clip nor an ignored
  // one passes.
  const int ink = InkIn(page, 5, 5, 35, 35), full = 300 * 300;
  EXPECT_GT(ink, full / 20) << "the letters are filled";
  EXPECT_LT(ink, full / 2) << "only the letters";
  // The clip's baseline is Y=20 inside an object placed at 5, so it falls at 25 mm on the page.
  // Starting at 27 leaves 2 mm of room for smoothed edges.
  EXPECT_EQ(InkIn(page, 5, 27, 35, 35), 0) << "nothing below the baseline";
}

// With TransFlag a clip's areas go through the object's CTM (a picture clipped in its unit square).
TEST(OfdStandardDrawing, ClipWithTransFlagFollowsTheCtm) {
  // `flag` lands inside the Clips start tag, so a non-empty value needs its leading space. The
  // path is a 10 mm square that the CTM doubles, covering 5 to 25 mm on the page in both
  // renderings.
  auto render = [](const char* flag) {
    return Render(
        OnePageModel(std::string("<ofd:PathObject ID=\"4\" Fill=\"true\" Stroke=\"false\" CTM=\"2 0 0 2 0 0\" "
                                 "Boundary=\"5 5 20 20\"><ofd:Clips") +
                     flag +
                     "><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 10 10\"><ofd:AbbreviatedData>"
                     "M 0 0 L 5 0 L 5 10 L 0 10 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>"
                     "</ofd:Clips><ofd:FillColor Value=\"0 0 0\"/><ofd:AbbreviatedData>"
                     "M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>"));
  };
  const QImage plain = render(""), transformed = render(" TransFlag=\"true\"");
  // The untransformed area runs from 5 to 10 mm across the page, so 7 is inside it and 12 is
  // outside.
  EXPECT_TRUE(test::IsInk(At(plain, 7, 10)));
  EXPECT_FALSE(test::IsInk(At(plain, 12, 10))) << "the area as written: 5 mm wide";
  // Doubled, the area runs from 5 to 15 mm. The point at 17 is still inside the filled path, so
  // only the clip can keep it blank.
  EXPECT_TRUE(test::IsInk(At(transformed, 12, 10))) << "the area doubled by the CTM: 10 mm wide";
  EXPECT_FALSE(test::IsInk(At(transformed, 17, 10)));
}

// Cap and dash come from the object's draw parameter through its Relative chain.
TEST(OfdStandardDrawing, LineStyleFromDrawParamChain) {
  // Parameter 21 has no line attributes of its own and only points to 20, so a cap or dash on the
  // path proves that the Relative link was followed.
  const std::string res = Xml("Res", "",
                              "<ofd:DrawParams><ofd:DrawParam ID=\"20\" LineWidth=\"2\" Cap=\"Square\" "
                              "DashPattern=\"3 3\"/><ofd:DrawParam ID=\"21\" Relative=\"20\"/></ofd:DrawParams>");
  const OfdModel model = OnePageModel(
      "<ofd:PathObject ID=\"4\" DrawParam=\"21\" Boundary=\"0 0 40 40\">"
      "<ofd:AbbreviatedData>M 5 20 L 35 20</ofd:AbbreviatedData></ofd:PathObject>",
      {{"Doc_0/PublicRes.xml", res}}, "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>");
  ASSERT_EQ(model.pages.size(), 1u);
  // The values are checked on the loaded path before anything is rendered, which tells a fault in
  // resolving parameters from one in drawing.
  const CT_Path& path = model.pages[0].content.Paths.at(0);
  EXPECT_EQ(path.Cap, "Square");
  EXPECT_EQ(path.DashPattern, "3 3");
  const QImage page = Render(model);
  // With a 2 mm line, a square cap adds half the width, 1 mm, and the ink starts at 4 instead of
  // 5. A flat cap would leave 4.5 blank.
  EXPECT_TRUE(test::IsInk(At(page, 4.5f, 20))) << "a square cap reaches past the start";
  // The line is sampled every 0.25 mm from 6 to 34, which is 112 points, and a solid line would
  // give no gaps. Where square caps reach 1 mm into both ends of a 3 mm gap, about four samples
  // stay blank, so passing ten takes several gaps.
  int gaps = 0;
  for (float x = 6; x < 34; x += 0.25f) gaps += !test::IsInk(At(page, x, 20));
  EXPECT_GT(gaps, 10) << "dashed";
}

// CharDirection turns each character about its origin; ReadDirection lays out characters without
// distances down the page.
TEST(OfdStandardDrawing, CharacterAndReadingDirections) {
  // The text origin is at 8, 10 in an object placed at 5, 5, so at 13, 15 on the page. That leaves
  // room for characters turned about it or laid out downwards.
  auto box = [](const std::string& attributes, const std::string& characters) {
    const QImage page =
        Render(OnePageModel(TextObject(" Boundary=\"5 5 30 30\" Size=\"6\"" + attributes,
                                       "<ofd:TextCode X=\"8\" Y=\"10\">" + characters + "</ofd:TextCode>")));
    return InkBox(page);
  };
  // This character is one horizontal stroke, so the shape of its ink box shows which way it was
  // turned.
  const QRect across = box("", "一"), turned = box(" CharDirection=\"90\"", "一");
  ASSERT_FALSE(across.isEmpty());
  ASSERT_FALSE(turned.isEmpty());
  EXPECT_GT(across.width(), across.height() * 3);
  EXPECT_GT(turned.height(), turned.width() * 3) << "the bar stands upright";

  // The character is roughly square, so three of them make a box about three times as long as it
  // is wide. The TextCode has no DeltaX or DeltaY, which leaves the direction of the steps to
  // ReadDirection.
  const QRect row = box("", "田田田"), column = box(" ReadDirection=\"90\"", "田田田");
  EXPECT_GT(row.width(), row.height() * 2);
  EXPECT_GT(column.height(), column.width() * 2) << "the characters go down the page";
}

// A glyph transform draws the embedded font's glyphs by index instead of looking characters up.
TEST(OfdStandardDrawing, GlyphTransformDrawsGlyphsByIndex) {
  // The test needs a real font file whose glyph indexes can be looked up, so it is skipped on a
  // machine without this one.
  QFile file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no DejaVu Sans Mono to embed";
  const QByteArray program = file.readAll();
  // The raw font serves only to find glyph indexes in the same bytes that are embedded below. The
  // size of 20 has no bearing on the indexes.
  const QRawFont raw(program, 20);
  ASSERT_TRUE(raw.isValid());
  const auto minus = raw.glyphIndexesForString("-"), bar = raw.glyphIndexesForString("|");
  ASSERT_EQ(minus.size(), 1);
  ASSERT_EQ(bar.size(), 1);
  // Text and embedded font are the same in each call and only `transform` changes, so a difference
  // in the ink comes from the transform. The font part is found through the resource file's
  // BaseLoc, as Doc_0/Res/f.ttf.
  auto render = [&](const std::string& transform) {
    const OfdModel model =
        OnePageModel(TextObject(" Boundary=\"5 5 30 30\" Size=\"10\"",
                                transform + "<ofd:TextCode X=\"5\" Y=\"15\">-</ofd:TextCode>"),
                     {{"Doc_0/PublicRes.xml",
                       Xml("Res", " BaseLoc=\"Res\"",
                           "<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"Subset\"><ofd:FontFile>f.ttf</ofd:FontFile>"
                           "</ofd:Font></ofd:Fonts>")},
                      {"Doc_0/Res/f.ttf", program.toStdString()}},
                     "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>");
    return InkBox(Render(model));
  };
  const QRect plain = render("");
  // The transform covers one character from position 0 and gives it the index of the bar. The
  // TextCode still says "-", so upright ink can only come from drawing by index.
  const QRect mapped = render("<ofd:CGTransform CodePosition=\"0\" CodeCount=\"1\" GlyphCount=\"1\"><ofd:Glyphs>" +
                              std::to_string(bar[0]) + "</ofd:Glyphs></ofd:CGTransform>");
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(mapped.isEmpty());
  EXPECT_GT(plain.width(), plain.height()) << "a minus sign";
  EXPECT_GT(mapped.height(), mapped.width() * 2) << "the bar the transform names";

  // Without the font the indexes came from, every character of the transform is drawn as it stands.
  const QImage unembedded = Render(OnePageModel(
      TextObject(" Boundary=\"2 5 36 30\" Size=\"6\"",
                 "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"3\" GlyphCount=\"3\"><ofd:Glyphs>7 8 9</ofd:Glyphs>"
                 "</ofd:CGTransform><ofd:TextCode X=\"1\" Y=\"10\" DeltaX=\"10 10\">HHH</ofd:TextCode>")));
  // DeltaX sets the three letters 10 mm apart at a size of 6, so their columns cannot touch. An H
  // is joined by its crossbar and makes one run, so three runs mean three letters.
  EXPECT_EQ(test::InkColumnRuns(unembedded).size(), 3u);
}

// Darken keeps the smaller value of each channel. Red 255 0 0 under blue 0 0 255 gives 0 0 0,
// while white under blue stays blue. The squares overlap from 15 to 25 mm, where normal blending
// would show blue.
TEST(OfdStandardDrawing, BlendModeDarken) {
  const QImage page =
      Render(OnePageModel(Square(5, 5, 20, "255 0 0") + Square(15, 15, 20, "0 0 255", " BlendMode=\"Darken\"")));
  EXPECT_TRUE(Near(At(page, 10, 10), 255, 0, 0));
  EXPECT_TRUE(Near(At(page, 20, 20), 0, 0, 0)) << "red darkened by blue";
  EXPECT_TRUE(Near(At(page, 30, 30), 0, 0, 255)) << "blue over white";
}

// Shadings and patterns stand for the fill colour; a shading goes past its ends as its Extend says.
TEST(OfdStandardDrawing, ShadingsAndPatternFill) {
  // The shading or pattern goes inside FillColor as a child, in place of a Value attribute, and
  // fills a 40 mm square from the page's origin. Points in the tests below are therefore the same
  // in object and page coordinates.
  auto filled = [](const std::string& color) {
    return "<ofd:PathObject ID=\"5\" Fill=\"true\" Stroke=\"false\" Boundary=\"0 0 40 40\"><ofd:FillColor>" + color +
           "</ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C</ofd:AbbreviatedData></ofd:PathObject>";
  };
  const std::string stops =
      "<ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
      "<ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment>";
  const QImage axial = Render(OnePageModel(
      filled("<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"40 0\" Extend=\"3\">" + stops + "</ofd:AxialShd>")));
  // One millimetre along a 40 mm axis is 0.025 of the way, which mixes to about 249 0 6. The
  // expected values here are rounded and rely on the tolerance of Near.
  EXPECT_TRUE(Near(At(axial, 1, 20), 250, 0, 5));
  EXPECT_TRUE(Near(At(axial, 39, 20), 5, 0, 250));
  EXPECT_TRUE(Near(At(axial, 20, 20), 127, 0, 127));

  // Both circles share the centre 20, 20 and no StartRadius is given, so the first colour sits at
  // the centre. The point at 39.5 is 19.5 mm out of 20, almost at the last colour.
  const QImage radial = Render(
      OnePageModel(filled("<ofd:RadialShd StartPoint=\"20 20\" EndPoint=\"20 20\" EndRadius=\"20\" Extend=\"3\">" +
                          stops + "</ofd:RadialShd>")));
  EXPECT_TRUE(Near(At(radial, 20, 20), 250, 0, 5)) << "the centre";
  EXPECT_TRUE(Near(At(radial, 39.5f, 20), 5, 0, 250)) << "the rim";

  // A shading covers past its start only with Extend bit 1 and past its end only with bit 2.
  const struct {
    // The value is kept as text because it is pasted into the Extend attribute. The four rows
    // cover each combination of the two bits.
    const char* extend;
    bool beforeStart, pastEnd;
  } extends[] = {{"0", false, false}, {"1", true, false}, {"2", false, true}, {"3", true, true}};
  for (const auto& c : extends) {
    // The axis runs from 10 to 30 mm inside the 40 mm square, which leaves a strip on either side:
    // 5 lies before the start, 35 past the end and 20 halfway.
    const QImage band = Render(OnePageModel(filled("<ofd:AxialShd StartPoint=\"10 0\" EndPoint=\"30 0\" Extend=\"" +
                                                   std::string(c.extend) + "\">" + stops + "</ofd:AxialShd>")));
    // Comparing the result of Near with the flag checks both ways: the end colour must be there
    // when its bit is set and must be missing when it is not.
    EXPECT_EQ(Near(At(band, 5, 20), 255, 0, 0), c.beforeStart) << "Extend " << c.extend;
    EXPECT_EQ(Near(At(band, 35, 20), 0, 0, 255), c.pastEnd) << "Extend " << c.extend;
    EXPECT_TRUE(Near(At(band, 20, 20), 127, 0, 127)) << "Extend " << c.extend;
    // Not being red is a weak check, since any other colour would pass. Here the strip must show
    // the white page.
    if (!c.beforeStart) {
      EXPECT_TRUE(Near(At(band, 5, 20), 255, 255, 255)) << "Extend " << c.extend;
    }
    // The same rule for two concentric circles of radius 4 and 12. The centre lies inside the
    // start circle, and 37, 20 is 17 mm out, beyond the end circle.
    const QImage ring =
        Render(OnePageModel(filled("<ofd:RadialShd StartPoint=\"20 20\" EndPoint=\"20 20\" "
                                   "StartRadius=\"4\" EndRadius=\"12\" Extend=\"" +
                                   std::string(c.extend) + "\">" + stops + "</ofd:RadialShd>")));
    EXPECT_EQ(Near(At(ring, 20, 20), 255, 0, 0), c.beforeStart) << "inside the start circle, Extend " << c.extend;
    EXPECT_EQ(Near(At(ring, 37, 20), 0, 0, 255), c.pastEnd) << "outside the end circle, Extend " << c.extend;
  }

  // The cell is 2 mm wide, with a 1 mm square in its top left corner. The point 20, 20 is ten
  // whole cells from the origin, so it falls on that square and not on the bare part of the cell.
  const QImage pattern = Render(OnePageModel(filled("<ofd:Pattern Width=\"2\" Height=\"2\"><ofd:CellContent>" +
                                                    Square(0, 0, 1, "0 160 0") + "</ofd:CellContent></ofd:Pattern>")));
  EXPECT_TRUE(Near(At(pattern, 20, 20), 0, 160, 0)) << "the cell's colour";
}

// Two signatures: each seal in its own stamp annotation's Boundary, the second named relative to its
// signature part and stamped on the second page.
TEST(OfdStandardDrawing, SealOfEverySignature) {
  // Writes one signature part. `value` names the SignedValue part, `page` is the ID of the page to
  // stamp and not its index, and `boundary` is the place of the seal on that page.
  auto signature = [](const std::string& value, const std::string& page, const std::string& boundary) {
    return Xml("Signature", "",
               "<ofd:SignedInfo><ofd:Provider ProviderName=\"p\"/><ofd:StampAnnot ID=\"1\" PageRef=\"" + page +
                   "\" Boundary=\"" + boundary + "\"/></ofd:SignedInfo><ofd:SignedValue>" + value +
                   "</ofd:SignedValue>");
  };
  const std::string pages = "<ofd:Page ID=\"1\" BaseLoc=\"P1.xml\"/><ofd:Page ID=\"2\" BaseLoc=\"P2.xml\"/>";
  // The first signature is named from the archive's root. The second is relative at both steps:
  // Sign_1/Signature.xml starts from the folder of Signatures.xml, and SignedValue.dat from the
  // folder of that Signature.xml, giving Doc_0/Signs/Sign_1/SignedValue.dat.
  const OfdModel model = LoadOfdDocumentFromMemory(fixtures::MakeZip({
      {"OFD.xml", Xml("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                      "<ofd:DocBody><ofd:DocInfo><ofd:DocID>1</ofd:DocID></ofd:DocInfo>"
                      "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                      "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>")},
      {"Doc_0/Document.xml", Xml("Document", "",
                                 "<ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 40 40</ofd:PhysicalBox>"
                                 "</ofd:PageArea></ofd:CommonData><ofd:Pages>" +
                                     pages + "</ofd:Pages>")},
      {"Doc_0/P1.xml", OnePage(Layer(""))},
      {"Doc_0/P2.xml", OnePage(Layer(""))},
      {"Doc_0/Signs/Signatures.xml", Xml("Signatures", "",
                                         "<ofd:Signature ID=\"1\" BaseLoc=\"/Doc_0/Signs/Sign_0/Signature.xml\"/>"
                                         "<ofd:Signature ID=\"2\" BaseLoc=\"Sign_1/Signature.xml\"/>")},
      {"Doc_0/Signs/Sign_0/Signature.xml", signature("/Doc_0/Signs/Sign_0/SignedValue.dat", "1", "2 2 10 10")},
      {"Doc_0/Signs/Sign_0/SignedValue.dat", fixtures::MakeSealDerFirstForm(Png(Qt::red), "png"), true},
      {"Doc_0/Signs/Sign_1/Signature.xml", signature("SignedValue.dat", "2", "20 20 10 10")},
      {"Doc_0/Signs/Sign_1/SignedValue.dat", fixtures::MakeSealDerFirstForm(Png(Qt::blue), "png"), true},
  }));
  ASSERT_TRUE(model.seal.decoded());
  // The first signature's seal is held in `seal` and later ones go to furtherStamps, so two
  // signatures leave one entry there.
  ASSERT_EQ(model.furtherStamps.size(), 1u);
  // Render takes a page index counted from zero, so 1 is the page with ID 2.
  const QImage first = Render(model, 0), second = Render(model, 1);
  // Each point is the middle of a stamp box: 7, 7 for the box from 2 to 12, and 25, 25 for the one
  // from 20 to 30.
  EXPECT_TRUE(Near(At(first, 7, 7), 255, 0, 0)) << "the first seal";
  EXPECT_TRUE(Near(At(first, 25, 25), 255, 255, 255)) << "the second seal is not on the first page";
  EXPECT_TRUE(Near(At(second, 25, 25), 0, 0, 255)) << "the second seal";
}

}  // namespace
}  // namespace quillet
