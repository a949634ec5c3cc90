// Documents built in code, one per reading or drawing rule of the OFD standard that real invoices need;
// each guards content that was once lost (a seal, a line of text, a picture, a whole template, a page).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <map>
#include <string>
#include <vector>

#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "ofd/ofd_paths.h"
#include "ofd/ofd_renderer.h"
#include "ofd_fixtures.h"
#include "render_test_util.h"
#include "standard_documents.h"

namespace quillet {
namespace {

using namespace standard_documents;

// A reference with a leading slash starts at the archive's root, and any other starts at the
// folder of the naming file. The result has no leading slash and no "." or ".." steps.
TEST(OfdStandardNames, ResolvedFromTheRootOrTheNamingFile) {
  // The odd cases matter most. Steps above the root stop there, so "../../../OFD.xml" from Doc_0
  // gives "OFD.xml". Backslashes count as slashes, blanks and line ends around the name are
  // dropped, and an empty reference stays empty instead of turning into the folder's name.
  struct Case {
    const char* namingFile;
    const char* reference;
    const char* name;
  } cases[] = {
      {"Doc_0/Document.xml", "Pages/Page_0/Content.xml", "Doc_0/Pages/Page_0/Content.xml"},
      {"Doc_0/Document.xml", "/Doc_0/Tpls/Tpl_0/Content.xml", "Doc_0/Tpls/Tpl_0/Content.xml"},
      {"Doc_0/Annots/Annotations.xml", "Page_0/Annotation.xml", "Doc_0/Annots/Page_0/Annotation.xml"},
      {"Doc_0/Res/../DocumentRes.xml", "./a.png", "Doc_0/a.png"},
      {"Doc_0/Document.xml", "../../../OFD.xml", "OFD.xml"},
      {"Doc_0/Document.xml", " Res\\qr.png \n", "Doc_0/Res/qr.png"},
      {"", "Doc_0/Document.xml", "Doc_0/Document.xml"},
      {"Doc_0/Document.xml", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveOfdName(c.namingFile, c.reference), c.name) << c.reference;
}

// Document.xml names the template "TPLS/Tpl_0"; the archive holds "Tpls/Tpl_0".
TEST(OfdStandardNames, TemplateFoundWhenItsCaseDiffers) {
  // The page's own layer is empty, so blue at 10, 10 can only come from the template, whose square
  // covers 5 to 15 mm.
  const OfdModel model = LoadOfdDocumentFromMemory(
      Package("<ofd:TemplatePage ID=\"2\" BaseLoc=\"TPLS/Tpl_0/Content.xml\"/>",
              "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>",
              {{"Doc_0/Tpls/Tpl_0/Content.xml", Xml("Page", "", Layer(Square(5, 5, 10, "0 0 255")))},
               {"Doc_0/Pages/Page_0/Content.xml", OnePage(Layer(""))}}));
  // A template that was not found would already show here, before the rendering is looked at.
  ASSERT_EQ(model.templates.size(), 1u);
  EXPECT_TRUE(Near(At(Render(model), 10, 10), 0, 0, 255));
}

// The only resource file is the public one; its pictures live in its own BaseLoc folder.
TEST(OfdStandardResources, PictureInPublicResWithItsOwnBaseLoc) {
  // The picture's name is built in two steps: BaseLoc "Pics" is taken from the folder of
  // PublicRes.xml, then the MediaFile from there, giving Doc_0/Pics/qr.png. Without BaseLoc the
  // search would be in Doc_0 itself.
  const OfdModel model = LoadOfdDocumentFromMemory(Package(
      "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>", "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>",
      {{"Doc_0/PublicRes.xml",
        Xml("Res", " BaseLoc=\"Pics\"",
            "<ofd:MultiMedias><ofd:MultiMedia ID=\"7\" Type=\"Image\"><ofd:MediaFile>qr.png</ofd:MediaFile>"
            "</ofd:MultiMedia></ofd:MultiMedias>")},
       {"Doc_0/Pics/qr.png", Png(Qt::blue)},
       {"Doc_0/Pages/Page_0/Content.xml",
        OnePage(Layer("<ofd:ImageObject ID=\"8\" ResourceID=\"7\" Boundary=\"5 5 20 20\" CTM=\"20 0 0 20 0 0\"/>"))}}));
  // Pictures are keyed by the resource ID as text, the same value that the ImageObject gives as
  // ResourceID.
  ASSERT_EQ(model.images.count("7"), 1u);
  const QImage page = Render(model);
  // The CTM stretches the picture's unit square to 20 mm and the Boundary puts it at 5, 5, so it
  // covers 5 to 25 mm. The second point, at 30, has to stay white.
  EXPECT_TRUE(Near(At(page, 15, 15), 0, 0, 255));
  EXPECT_TRUE(Near(At(page, 30, 30), 255, 255, 255));
}

// A cipher area: one text object, four codes, each on its own line.
TEST(OfdStandardContent, EveryTextCodeIsDrawn) {
  // Each code has its own Y, so the baselines are at 4, 12, 20 and 28 in the object. "g 3 3"
  // stands for three distances of 3 mm, which puts the four digits at 0, 3, 6 and 9.
  std::string codes;
  for (int line = 0; line < 4; ++line)
    codes += "<ofd:TextCode X=\"0\" Y=\"" + std::to_string(4 + line * 8) + "\" DeltaX=\"g 3 3\">0123</ofd:TextCode>";
  const OfdModel model = LoadOfdDocumentFromMemory(
      Package("", "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>",
              {{"Doc_0/P.xml", OnePage(Layer("<ofd:TextObject ID=\"3\" Boundary=\"2 2 30 34\" Font=\"1\" Size=\"3\">" +
                                             codes + "</ofd:TextObject>"))}}));
  const QImage page = Render(model);
  // The object starts at 2 mm, so the first baseline is at 6 on the page and the first window runs
  // from 2 to 6.5. Windows are 8 mm apart and do not overlap, so ink from one line cannot make up
  // for another that is missing.
  for (int line = 0; line < 4; ++line) {
    int ink = 0;
    for (float y = 2 + line * 8; y < 6.5f + line * 8; y += 0.1f)
      for (float x = 2; x < 14; x += 0.1f) ink += test::IsInk(At(page, x, y));
    EXPECT_GT(ink, 50) << "line " << line + 1;
  }
}

// The ⊗ before the amount in words: a circle of Bézier segments closed with C, and a cross; an arc too.
TEST(OfdStandardContent, PathGrammarDrawsCurvesClosesAndArcs) {
  // Four Bézier quarters form a circle of radius 5 about 10, 10. The control points lie 2.76 mm
  // from the ends, the usual 0.552 of the radius. Each B takes two control points and an end
  // point.
  const std::string circle =
      "M 10 5 B 12.76 5 15 7.24 15 10 B 15 12.76 12.76 15 10 15 B 7.24 15 5 12.76 5 10 "
      "B 5 7.24 7.24 5 10 5 C";
  // The ends are 10 mm apart, exactly the diameter of a circle of radius 5, so the centre is 30,
  // 30. With the sweep flag set and y pointing down, the arc goes over the top, through 30, 25.
  const std::string arc = "M 25 30 A 5 5 0 1 1 35 30";
  const OfdModel model = LoadOfdDocumentFromMemory(
      Package("", "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>",
              {{"Doc_0/P.xml", OnePage(Layer("<ofd:PathObject ID=\"1\" Boundary=\"0 0 40 40\" LineWidth=\"0.5\">"
                                             "<ofd:AbbreviatedData>" +
                                             circle +
                                             "</ofd:AbbreviatedData></ofd:PathObject>"
                                             "<ofd:PathObject ID=\"2\" Boundary=\"0 0 40 40\" LineWidth=\"0.5\">"
                                             "<ofd:AbbreviatedData>" +
                                             arc + "</ofd:AbbreviatedData></ofd:PathObject>"))}}));
  const QImage page = Render(model);
  // These are the points where the quarters meet, so a segment that was dropped or misread moves
  // the line away from at least one of them.
  for (auto [x, y] : {std::pair{15.f, 10.f}, {5.f, 10.f}, {10.f, 5.f}, {10.f, 15.f}})
    EXPECT_TRUE(test::IsInk(At(page, x, y))) << "the circle at " << x << ", " << y;
  // The object does not ask for a fill, so closing the path with C must not paint its inside.
  EXPECT_FALSE(test::IsInk(At(page, 10, 10))) << "a ring, not a disc";
  EXPECT_TRUE(test::IsInk(At(page, 30, 25))) << "the arc's top";
}

// Background template below the page's content, foreground template above it.
TEST(OfdStandardContent, TemplatesInZOrder) {
  // ZOrder is given in different places: on the document's entry for template 2 and on the page's
  // reference to template 3. The page also names the foreground first, so drawing in the order of
  // the references would put the layers the wrong way round.
  const OfdModel model = LoadOfdDocumentFromMemory(
      Package("<ofd:TemplatePage ID=\"2\" BaseLoc=\"Back.xml\" ZOrder=\"Background\"/>"
              "<ofd:TemplatePage ID=\"3\" BaseLoc=\"Front.xml\"/>",
              "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>",
              {{"Doc_0/Back.xml", Xml("Page", "", Layer(Square(0, 0, 30, "255 0 0")))},
               {"Doc_0/Front.xml", Xml("Page", "", Layer(Square(20, 20, 10, "0 0 255")))},
               {"Doc_0/P.xml", OnePage("<ofd:Template TemplateID=\"3\" ZOrder=\"Foreground\"/>"
                                       "<ofd:Template TemplateID=\"2\"/>" +
                                       Layer(Square(10, 10, 15, "0 0 0")))}}));
  const QImage page = Render(model);
  EXPECT_TRUE(Near(At(page, 5, 5), 255, 0, 0)) << "background";
  EXPECT_TRUE(Near(At(page, 15, 15), 0, 0, 0)) << "content over background";
  // All three squares cover this point: red to 30 mm, black from 10 to 25 and blue from 20 to 30.
  // Its colour shows which was drawn last.
  EXPECT_TRUE(Near(At(page, 22, 22), 0, 0, 255)) << "foreground over content";
}

// Alpha 128 of 255 is about 0.502, so black over white leaves 255 times 0.498, or 127.
TEST(OfdStandardContent, ClipsAndAlpha) {
  // The fragment starts with an attribute and ends without its last ">", so it only makes sense
  // once spliced into the start tag below.
  const std::string clip =
      " Alpha=\"128\"><ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 10 10\">"
      "<ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData>"
      "</ofd:Path></ofd:Area></ofd:Clip></ofd:Clips";
  std::string square = Square(5, 5, 30, "0 0 0");
  // Two characters are replaced, the quote that ends the last attribute and the ">" after it. The
  // quote is put back first, so that Alpha becomes one more attribute of the same tag and Clips
  // its first child.
  square.replace(square.find("\"><ofd:FillColor"), 2, "\"" + clip + ">");
  const OfdModel model = LoadOfdDocumentFromMemory(
      Package("", "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>", {{"Doc_0/P.xml", OnePage(Layer(square))}}));
  const QImage page = Render(model);
  // The clip is placed relative to the object at 5, 5, so it covers 5 to 15 mm on the page. The
  // point at 25 is inside the 30 mm square and is white only because of the clip.
  EXPECT_TRUE(Near(At(page, 8, 8), 127, 127, 127)) << "inside the clip, half transparent";
  EXPECT_TRUE(Near(At(page, 25, 25), 255, 255, 255)) << "outside the clip";
}

// A fully digital invoice's seal: a picture in a stamp annotation's appearance; a hidden one is not drawn.
TEST(OfdStandardAnnotations, SealPictureInAStampAnnotation) {
  // The picture's Boundary is relative to the appearance, whose own Boundary places it on the
  // page. Both annotations use the same picture, so they differ only in place and visibility.
  auto annot = [](const char* attributes, const char* boundary) {
    return std::string("<ofd:Annot Type=\"Stamp\" ID=\"5\"") + attributes + "><ofd:Appearance Boundary=\"" + boundary +
           "\"><ofd:ImageObject ID=\"6\" ResourceID=\"7\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\"/>"
           "</ofd:Appearance></ofd:Annot>";
  };
  // The annotations are reached in two steps: the document names Annots/Annotations.xml, and its
  // FileLoc is taken from that file's folder, giving Doc_0/Annots/Page_0/Annotation.xml. PageID
  // ties them to the page.
  const std::string package = Package(
      "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>", "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>",
      {{"Doc_0/DocumentRes.xml",
        Xml("Res", " BaseLoc=\"Res\"",
            "<ofd:MultiMedias><ofd:MultiMedia ID=\"7\"><ofd:MediaFile>seal.png</ofd:MediaFile></ofd:MultiMedia>"
            "</ofd:MultiMedias>")},
       {"Doc_0/Res/seal.png", Png(Qt::red)},
       {"Doc_0/P.xml", OnePage(Layer(""))},
       {"Doc_0/Annots/Annotations.xml",
        Xml("Annotations", "", "<ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>")},
       {"Doc_0/Annots/Page_0/Annotation.xml",
        Xml("PageAnnot", "", annot("", "20 20 10 10") + annot(" Visible=\"false\"", "2 2 10 10"))}},
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  const OfdModel model = LoadOfdDocumentFromMemory(package);
  ASSERT_EQ(model.pages.size(), 1u);
  // The hidden annotation is loaded too, so leaving it out is up to the drawing.
  ASSERT_EQ(model.pages[0].annotations.size(), 2u);
  const QImage page = Render(model);
  EXPECT_TRUE(Near(At(page, 25, 25), 255, 0, 0));
  // The hidden stamp would cover 2 to 12 mm, so this point would be red if Visible were ignored.
  EXPECT_TRUE(Near(At(page, 5, 5), 255, 255, 255)) << "not visible";
}

// The same text is drawn with and without the embedded font, and the spacing of the letters tells
// which font was used.
TEST(OfdStandardFonts, EmbeddedFontIsUsed) {
  QFile file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no DejaVu Sans Mono to embed";
  const std::string program = file.readAll().toStdString();
  // The font file is in the package either way and only the FontFile element comes and goes.
  // Without it nothing refers to the program, and a substitute has to be used.
  auto build = [&](bool embedded) {
    return LoadOfdDocumentFromMemory(Package(
        "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>", "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>",
        {{"Doc_0/PublicRes.xml",
          Xml("Res", " BaseLoc=\"Res\"",
              std::string("<ofd:Fonts><ofd:Font ID=\"4\" FontName=\"ProducerSubset\">") +
                  (embedded ? "<ofd:FontFile>font_4.ttf</ofd:FontFile>" : "") + "</ofd:Font></ofd:Fonts>")},
         {"Doc_0/Res/font_4.ttf", program},
         {"Doc_0/P.xml", OnePage(Layer("<ofd:TextObject ID=\"3\" Boundary=\"2 2 36 10\" Font=\"4\" Size=\"5\">"
                                       "<ofd:TextCode X=\"0\" Y=\"6\">iiiiii</ofd:TextCode></ofd:TextObject>"))}}));
  };
  const OfdModel withFont = build(true);
  // Font programs are keyed by the font's ID as text, the value that the TextObject gives as Font.
  ASSERT_EQ(withFont.fontFiles.count("4"), 1u);
  const QImage mono = Render(withFont);
  const QImage substitute = Render(build(false));
  // Monospaced i's stand a full advance apart; the substitute's are narrow.
  const auto monoRuns = test::InkColumnRuns(mono), substituteRuns = test::InkColumnRuns(substitute);
  // Each i has to form its own run of columns; if two ran together, the distance from first to
  // last would no longer span five steps.
  ASSERT_EQ(monoRuns.size(), 6u);
  ASSERT_EQ(substituteRuns.size(), 6u);
  // The TextCode has no DeltaX, so the spacing comes from the font's own advances. The margin of
  // 20 columns keeps small differences between substitutes from passing as the embedded font.
  EXPECT_GT(monoRuns.back() - monoRuns.front(), substituteRuns.back() - substituteRuns.front() + 20);
}

// Each page has a square in the same place but in its own colour, so a page drawn twice or out of
// order shows up as a wrong colour.
TEST(OfdStandardPages, EveryPageRenders) {
  std::string pages;
  std::vector<fixtures::ZipEntry> entries;
  const char* colours[] = {"255 0 0", "0 128 0", "0 0 255"};
  // The IDs run from 10 to 12 while Render takes 0 to 2, so mixing up an ID with an index would
  // not go unnoticed.
  for (int i = 0; i < 3; ++i) {
    pages += "<ofd:Page ID=\"" + std::to_string(10 + i) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
             "/Content.xml\"/>";
    entries.push_back(
        {"Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", OnePage(Layer(Square(10, 10, 10, colours[i])))});
  }
  const OfdModel model = LoadOfdDocumentFromMemory(Package("", pages, entries));
  ASSERT_EQ(model.pages.size(), 3u);
  EXPECT_EQ(OfdRenderer(model, kScale).pageCount(), 3u);
  EXPECT_TRUE(Near(At(Render(model, 0), 15, 15), 255, 0, 0));
  EXPECT_TRUE(Near(At(Render(model, 1), 15, 15), 0, 128, 0));
  EXPECT_TRUE(Near(At(Render(model, 2), 15, 15), 0, 0, 255));
}

// Right-aligned numbers: a Boundary of negative width and a negative X put the text left of the origin.
TEST(OfdStandardContent, NegativeWidthBoundaryStillDraws) {
  // The object starts at 30 and X is -15, so the text begins at 15 mm on the page. "g 4 1.5" gives
  // four steps of 1.5 mm, which puts the five characters at 15, 16.5, 18, 19.5 and 21.
  const OfdModel model = LoadOfdDocumentFromMemory(
      Package("", "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>",
              {{"Doc_0/P.xml", OnePage(Layer("<ofd:TextObject ID=\"3\" Boundary=\"30 10 -15 5\" Font=\"1\" Size=\"3\">"
                                             "<ofd:TextCode X=\"-15\" Y=\"3\" DeltaX=\"g 4 1.5\">9.915</ofd:TextCode>"
                                             "</ofd:TextObject>"))}}));
  const QImage page = Render(model);
  // The window holds the whole number: its last character starts at 21, before the edge at 23, and
  // its baseline is at 10 plus 3, or 13 mm. Clipping to a box of negative width would leave it
  // blank.
  int ink = 0;
  for (float y = 10; y < 14; y += 0.1f)
    for (float x = 15; x < 23; x += 0.1f) ink += test::IsInk(At(page, x, y));
  EXPECT_GT(ink, 30);
}

}  // namespace
}  // namespace quillet
