// Roots of trust from the config folder: a signer's certificate chains to a configured root, does not
// chain to an unrelated one, and no root at all is said plainly.
#include <gtest/gtest.h>

#include "common/app_paths.h"
#include "signature/signature_check.h"
#include "signature_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

TEST(TrustRoots, TheSignersCertificateChainsOnlyToItsOwnRoot) {
  const auto& keys = fixtures::TestKeys();
  const std::string file = fixtures::MakeSignedOfd().Zip();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes in the roots folder
    TrustState trust;
    size_t roots;
  } cases[] = {
      {"its root, PEM", {{"root.pem", keys.root.CertPem()}}, TrustState::kChains, 1},
      {"its root, DER, among others",
       {{"a.cer", keys.other.CertDer()}, {"b.der", keys.root.CertDer()}},
       TrustState::kChains,
       2},
      {"several in one PEM file", {{"bundle.pem", keys.maker.CertPem() + keys.root.CertPem()}}, TrustState::kChains, 2},
      {"an unrelated root", {{"other.pem", keys.other.CertPem()}}, TrustState::kDoesNotChain, 1},
      {"no root, only a text file", {{"README.txt", "roots go here"}}, TrustState::kNoRoots, 0},
      {"an empty folder", {}, TrustState::kNoRoots, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = test::MakeTempDir("roots");
    for (const auto& [name, bytes] : c.files) test::WriteFile(folder + "/" + name, bytes);
    const TrustRoots roots = TrustRoots::LoadFrom(folder);
    EXPECT_EQ(roots.count(), c.roots);
    const SignaturesResult result = CheckFileSignatures(file, "", roots);
    ASSERT_EQ(result.signatures.size(), 1u);
    const SignatureReport& r = result.signatures.front();
    EXPECT_EQ(r.trust, c.trust) << r.trustReason;
    // Trust is told beside the verdict: the file is intact either way.
    EXPECT_EQ(result.verdict, SignatureVerdict::kIntact);
    if (c.trust == TrustState::kNoRoots) {
      EXPECT_EQ(r.trustReason, kReasonNoRoots);
    }
    if (c.trust == TrustState::kChains) EXPECT_EQ(r.trustReason, "证书链到受信任的根证书");
  }
}

TEST(TrustRoots, AreReadFromTheConfigFolder) {
  const std::string file = fixtures::MakeSignedOfd().Zip();
  EXPECT_EQ(TrustRoots::LoadFromConfig().count(), 0u);
  const std::string folder = ConfigDir() + "/trusted-roots";
  ASSERT_TRUE(MakeDirs(folder));
  test::WriteFile(folder + "/root.pem", fixtures::TestKeys().root.CertPem());
  const SignaturesResult result = CheckFileSignatures(file, "", TrustRoots::LoadFromConfig());
  ASSERT_EQ(result.signatures.size(), 1u);
  EXPECT_EQ(result.signatures.front().trust, TrustState::kChains) << result.signatures.front().trustReason;
}

}  // namespace
}  // namespace quillet
