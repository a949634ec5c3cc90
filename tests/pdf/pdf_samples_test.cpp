// Every PDF invoice among the samples renders, and its QR symbol reads back as recorded in qr.tsv.
#include <gtest/gtest.h>

#include "common/files.h"
#include "pdf_fixtures.h"
#include "qr_reader.h"
#include "support/test_env.h"

namespace quillet {
namespace {

TEST(PdfSamples, InvoicesRenderWithReadableQr) {
  QUILLET_REQUIRE_SAMPLES(samples);
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  int checked = 0;
  for (const auto& [name, text] : test::SampleQrTexts(samples)) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("pdf/", 0) != 0) continue;
    SCOPED_TRACE(name);
    test::RecordingHost host;
    // The password is the seven characters after "_pw_": a name ending in "_pw_secret5.pdf" gives
    // "secret5".
    if (name.find("_pw_") != std::string::npos) host.answers = {name.substr(name.rfind("_pw_") + 4, 7)};
    PdfEngine engine(&host);
    engine.Reset();
    engine.SetResolution(150);
    engine.Open(samples + "/" + name);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_GE(engine.PageCount(), 1);
    ASSERT_TRUE(engine.Image());
    EXPECT_EQ(test::ReadQr(*engine.Image()), text);
    ++checked;
  }
  // Without this the test would pass when no PDF sample was listed.
  EXPECT_GT(checked, 0);
}

TEST(PdfSamples, EncryptedSampleNeedsItsPassword) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const std::string path = samples + "/pdf/jd_tianjin_2019a_encrypted_pw_secret5.pdf";
  if (!FileExists(path)) GTEST_SKIP() << "encrypted sample absent";
  // The empty string stands for Cancel: no answer is queued, so the single prompt is followed by
  // one warning and no pages.
  for (const char* answer : {"secret5", ""}) {
    SCOPED_TRACE(answer);
    test::RecordingHost host;
    if (*answer) host.answers = {answer};
    PdfEngine engine(&host);
    engine.Reset();
    engine.Open(path);
    EXPECT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(engine.PageCount(), *answer ? 1 : 0);
    EXPECT_EQ(host.warnings.size(), *answer ? 0u : 1u);
  }
}

}  // namespace
}  // namespace quillet
