// Draw parameters: read from both resource files, named by layers and objects, resolved by the loader.
#include "ofd/draw_params.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ofd/ofd_loader.h"
#include "ofd/ofd_readers.h"
#include "ofd_fixtures.h"

namespace quillet {
namespace {

// Parameters keep the order of the file, which the index checks rely on.
TEST(DrawParamsTest, ReadFromPublicAndDocumentResources) {
  const fixtures::InvoiceParts parts = fixtures::DrawParamInvoiceParts();
  std::vector<CT_Font> fonts;
  std::vector<CT_DrawParam> params;
  ASSERT_TRUE(ReadPublicRes(parts.publicResXml, fonts, params));
  ASSERT_EQ(params.size(), 5u);
  EXPECT_EQ(params[0].ID, "10");
  EXPECT_DOUBLE_EQ(params[0].LineWidth, 1);
  EXPECT_EQ(params[0].StrokeColor.Value, "0 128 0");
  EXPECT_EQ(params[1].Relative, "10");
  EXPECT_EQ(params[1].FillColor.Value, "200 0 0");
  EXPECT_EQ(fonts.size(), 1u);
  OFDRes res;
  ASSERT_TRUE(ReadDocumentRes(parts.documentResXml, res));
  ASSERT_EQ(res.DrawParams.size(), 1u);
  EXPECT_EQ(res.DrawParams[0].FillColor.Value, "0 0 200");
}

TEST(DrawParamsTest, LayerAndObjectAttributesAreRead) {
  OFDPage tpl;
  ASSERT_TRUE(ReadTemplateContent(fixtures::DrawParamInvoiceParts().templateXml, tpl));
  // Object ID to the object's own parameter and its layer's. The reader only records both names;
  // nothing is resolved at this stage.
  std::map<std::string, std::pair<std::string, std::string>> seen;
  for (const CT_Path& path : tpl.Paths) seen[path.ID] = {path.DrawParam, path.LayerDrawParam};
  EXPECT_EQ(seen["line"], std::make_pair(std::string(), std::string("12")));
  EXPECT_EQ(seen["obj"], std::make_pair(std::string("20"), std::string("12")));
  EXPECT_EQ(seen["blk"], std::make_pair(std::string(), std::string("12"))) << "a page block keeps its layer's";
  EXPECT_EQ(seen["bare"], std::make_pair(std::string(), std::string()));
  ASSERT_EQ(tpl.Texts.size(), 1u);
  EXPECT_EQ(tpl.Texts[0].LayerDrawParam, "12");
}

TEST(DrawParamsTest, LoaderFillsObjectsFromTheirParameters) {
  const OfdModel model = LoadOfdDocumentFromMemory(fixtures::MakeInvoice(fixtures::DrawParamInvoiceParts()));
  std::map<std::string, const CT_Path*> paths;
  // The pointers refer into the model, which is const and outlives the map.
  for (const CT_Path& path : model.templatePage.Paths) paths[path.ID] = &path;
  // Expected values after loading. "line" shows a chain at work: width 1 and stroke "0 128 0" are
  // what parameter 10 holds, and fill "200 0 0" is what the parameter relative to 10 holds. "obj"
  // takes its fill from its own parameter and only the missing width and stroke from the layer's.
  struct Case {
    const char* id;
    double width;
    const char* fill;
    const char* stroke;
  } cases[] = {
      {"line", 1, "200 0 0", "0 128 0"},   // layer's parameter, the rest from its Relative chain
      {"own", 0.5, "0 0 255", "0 128 0"},  // the object's own width and fill beat the parameter
      {"obj", 1, "0 0 200", "0 128 0"},    // own parameter first, the layer's for what it lacks
      {"blk", 1, "200 0 0", "0 128 0"},
      {"loop", 0.3, "", "1 2 3"},  // 30 → 31 → 30 stops
      {"bare", 0, "", ""},
  };
  for (const Case& c : cases) {
    // Checked first because indexing a map with a missing ID would insert a null pointer, which
    // the next line dereferences.
    ASSERT_TRUE(paths.count(c.id)) << c.id;
    const CT_Path& path = *paths[c.id];
    EXPECT_DOUBLE_EQ(path.LineWidth, c.width) << c.id;
    EXPECT_EQ(path.FillColor.Value, c.fill) << c.id;
    EXPECT_EQ(path.StrokeColor.Value, c.stroke) << c.id;
  }
  ASSERT_EQ(model.templatePage.Texts.size(), 1u);
  EXPECT_EQ(model.templatePage.Texts[0].FillColor.Value, "200 0 0");
}

// Forty parameters, "0" to "39", each naming the next; the last names "40", which does not exist.
TEST(DrawParamsTest, RelativeChainsEndOnCyclesAndLength) {
  std::vector<CT_DrawParam> chain;
  for (int i = 0; i < 40; ++i) {
    CT_DrawParam p;
    p.ID = std::to_string(i);
    p.Relative = std::to_string(i + 1);
    chain.push_back(p);
  }
  chain.back().LineWidth = 2;  // past the longest chain followed
  // Starting at "0", a chain of kMaxDrawParamChain parameters ends at this index. Its stroke must
  // therefore still be found, while the width at index 39 must not, which needs a limit below 40.
  chain[kMaxDrawParamChain - 1].StrokeColor.Value = "1 1 1";
  EXPECT_DOUBLE_EQ(ResolveDrawParam("0", chain, {}).LineWidth, 0);
  EXPECT_EQ(ResolveDrawParam("0", chain, {}).StrokeColor.Value, "1 1 1");

  // A parameter relative to itself still contributes its own values before the chain stops.
  CT_DrawParam self;
  self.ID = "s";
  self.Relative = "s";
  self.LineWidth = 0.4;
  EXPECT_DOUBLE_EQ(ResolveDrawParam("s", {self}, {}).LineWidth, 0.4);
  // An unknown or empty ID resolves to a parameter with nothing set instead of failing.
  EXPECT_DOUBLE_EQ(ResolveDrawParam("missing", {self}, {}).LineWidth, 0);
  EXPECT_DOUBLE_EQ(ResolveDrawParam("", {self}, {}).LineWidth, 0);
}

}  // namespace
}  // namespace quillet
