// The real samples' signatures, as checked by hand: the signed invoices verify intact; the few documents
// whose parts were rewritten after signing (by the projects they come from) say so.
#include <gtest/gtest.h>

#include "common/files.h"
#include "signature/signature_check.h"
#include "support/test_env.h"

namespace quillet {
namespace {

TEST(SignatureSamples, EachSampleGetsItsVerdict) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const struct {
    const char* file;
    SignatureVerdict verdict;
    const char* reason;
  } cases[] = {
      {"ofd/vat_ordinary_jiangsu_2020.ofd", SignatureVerdict::kIntact, kReasonIntact},
      {"ofd/vat_ordinary_jiangsu_2020b.ofd", SignatureVerdict::kIntact, kReasonIntact},
      {"ofd/vat_ordinary_chongqing_2020_five_pages.ofd", SignatureVerdict::kIntact, kReasonIntact},
      {"ofd/invoice_seal_scale_zhejiang.ofd", SignatureVerdict::kIntact, kReasonIntact},
      {"ofd/bank_receipt_cebbank_not_invoice.ofd", SignatureVerdict::kIntact, kReasonIntact},
      {"ofd/rail_exchange_sample_2022.ofd", SignatureVerdict::kIntact, kReasonIntact},  // GM/T 0010 SignedData
      {"ofd/licence_clips_embedded_fonts_not_invoice.ofd", SignatureVerdict::kIntact, kReasonIntact},
      // Its Document.xml lacks the MaxUnitID and custom-tag entries it was signed with.
      {"ofd/invoice_png_qr_sample.ofd", SignatureVerdict::kChanged, "文件在签名后被修改：Doc_0/Document.xml"},
      {"ofd/permit_embedded_fonts_landscape_not_invoice.ofd", SignatureVerdict::kChanged,
       "文件在签名后被修改：Doc_0/Pages/Page_1/Content.xml"},
      // Its references use SM3 with a key.
      {"ofd/a4_document_two_pages_not_invoice.ofd", SignatureVerdict::kUnreadable,
       "不支持的摘要算法：1.2.156.10197.1.401.2"},
      {"ofd/sd_special_jiangsu_2024.ofd", SignatureVerdict::kUnsigned, kReasonUnsigned},
      {"ofd/invoice_template_filled.ofd", SignatureVerdict::kUnsigned, kReasonUnsigned},
      {"pdf/jd_tianjin_2019a.pdf", SignatureVerdict::kIntact, kReasonIntact},
      {"pdf/qingdao_sinochem_2018.pdf", SignatureVerdict::kIntact, kReasonIntact},
      {"pdf/toll_hubei_jiatong_2018.pdf", SignatureVerdict::kIntact, kReasonIntact},
      {"pdf/sd_special_jiangsu_2025.pdf", SignatureVerdict::kUnsigned, kReasonUnsigned},
  };
  for (const auto& c : cases) {
    const std::string path = samples + "/" + c.file;
    if (!FileExists(path)) continue;
    const auto bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes) << path;
    const SignaturesResult result = CheckFileSignatures(*bytes, "", TrustRoots());
    EXPECT_EQ(result.verdict, c.verdict) << c.file << "\n" << SignaturesToJson(result);
    EXPECT_EQ(result.reason, c.reason) << c.file;
  }
}

TEST(SignatureSamples, TheEncryptedCopyWasRewrittenAfterSigning) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const auto bytes = ReadFileBytes(samples + "/pdf/jd_tianjin_2019a_encrypted_pw_secret5.pdf");
  if (!bytes) GTEST_SKIP() << "encrypted sample absent";
  EXPECT_EQ(CheckFileSignatures(*bytes, "", TrustRoots()).verdict, SignatureVerdict::kUnreadable);
  // Encrypting wrote the file anew, so its signed ranges no longer line up with it.
  EXPECT_EQ(CheckFileSignatures(*bytes, "secret5", TrustRoots()).verdict, SignatureVerdict::kChanged);
}

}  // namespace
}  // namespace quillet
