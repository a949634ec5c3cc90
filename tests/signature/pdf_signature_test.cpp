// The PDF signature check on PDFs signed in code: a detached CMS value and the older PKCS#1 form verify;
// an incremental update after signing, a changed signed byte and a broken value are told apart.
#include <gtest/gtest.h>

#include <functional>

#include "signature/signature_check.h"
#include "signature_fixtures.h"

namespace quillet {
namespace {

SignaturesResult Check(const std::string& pdf) { return CheckFileSignatures(pdf, "", TrustRoots()); }

// Gives the names alone, without targets, in the order the checks were reported; the case that
// expects both byteRange and digest depends on that order.
std::vector<std::string> Failed(const SignaturesResult& result) {
  std::vector<std::string> out;
  for (const SignatureReport& report : result.signatures) {
    for (const SignatureCheckItem& check : report.checks) {
      if (!check.passed) out.push_back(check.name);
    }
  }
  return out;
}

TEST(PdfSignatures, ASignedPdfIsIntactInEitherForm) {
  // Each form gets the same expectations except for the form name, the digest and the signing
  // time, where the older one uses SHA1.
  for (bool pkcs1 : {false, true}) {
    SCOPED_TRACE(pkcs1 ? "PKCS#1" : "CMS");
    const SignaturesResult result = Check(fixtures::MakeSignedPdf(pkcs1));
    EXPECT_EQ(result.format, "pdf");
    EXPECT_EQ(result.verdict, SignatureVerdict::kIntact) << SignaturesToJson(result);
    EXPECT_EQ(result.reason, kReasonIntact);
    ASSERT_EQ(result.signatures.size(), 1u);
    const SignatureReport& r = result.signatures.front();
    EXPECT_EQ(r.id, "Signature1");
    EXPECT_EQ(r.form, pkcs1 ? "PKCS#1 RSA-SHA1" : "CMS");
    EXPECT_EQ(r.signer.commonName, "Quillet PDF 签名者");
    EXPECT_EQ(r.digestMethod, pkcs1 ? "SHA1" : "SHA256");
    EXPECT_EQ(r.certificateAtSigning, "签名时证书在有效期内");
    // The CMS value carries its own signing time; the older form only the dictionary's /M.
    if (pkcs1) {
      EXPECT_EQ(r.signingTime, "2024-03-01T04:00:00Z");
    }
    EXPECT_TRUE(Failed(result).empty());
  }
}

TEST(PdfSignatures, ChangesAfterSigningAreNamed) {
  // A row's change takes the signed PDF by value and returns the altered copy, so no row affects
  // another. A plain function such as AppendIncrementalUpdate fits the same slot as the lambdas.
  struct Case {
    const char* what;
    std::function<std::string(std::string)> change;
    SignatureVerdict verdict;
    std::vector<std::string> failed;
    std::string reason;
  } cases[] = {
      {"an incremental update appended",
       fixtures::AppendIncrementalUpdate,
       SignatureVerdict::kChanged,
       {"coversFile"},
       kReasonChangedAfterSigning},
      {"white space and an end marker appended",
       [](std::string pdf) { return pdf + "\r\n%%EOF\n\n"; },
       SignatureVerdict::kIntact,
       {},
       kReasonIntact},
      {"a signed byte changed",
       [](std::string pdf) {
         // Both texts are 13 characters long, so no offset in the file moves. The byte range still
         // fits, and the digest is the only check that fails.
         pdf.replace(pdf.find("[0 0 200 200]"), 13, "[0 0 200 201]");
         return pdf;
       },
       SignatureVerdict::kChanged,
       {"digest"},
       "签名范围内的内容在签名后被修改"},
      {"the value's bytes broken",
       [](std::string pdf) {
         // The offset 11 is the length of "/Contents <", so this is the first hex digit of the
         // value. Overwriting eight digits spoils its first four bytes without changing its
         // length, and the value no longer parses: kUnreadable, with no failed check to list.
         const size_t at = pdf.find("/Contents <") + 11;
         pdf.replace(at, 8, "ffffffff");
         return pdf;
       },
       SignatureVerdict::kUnreadable,
       {},
       kReasonUnreadable},
      {"a range that leaves out more than the value",
       [](std::string pdf) {
         // The first range ends one byte early: that byte is no longer signed.
         const size_t at = pdf.find("/ByteRange [0 ") + 14;
         // The length is a field of ten zero-padded digits, read as decimal and written back at
         // the same width; 0000000840 would become 0000000839. Nothing in the file shifts, but the
         // gap is now one byte wider than the value, which fails byteRange, and the hashed bytes
         // differ, which fails digest.
         const long first = std::stol(pdf.substr(at, 10));
         char text[24];
         std::snprintf(text, sizeof text, "%010ld", first - 1);
         pdf.replace(at, 10, text);
         return pdf;
       },
       SignatureVerdict::kChanged,
       {"byteRange", "digest"},
       ""},
  };
  for (bool pkcs1 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pkcs1 ? "PKCS#1: " : "CMS: ") + c.what);
      // Every change is tried on both forms with the same expected verdict and failures, so a
      // difference between the two ways of checking would show here.
      const SignaturesResult result = Check(c.change(fixtures::MakeSignedPdf(pkcs1)));
      EXPECT_EQ(result.verdict, c.verdict) << SignaturesToJson(result);
      EXPECT_EQ(Failed(result), c.failed);
      // An empty reason in the table means that the text is not compared; the row with two failed
      // checks uses this.
      if (!c.reason.empty()) {
        EXPECT_EQ(result.reason, c.reason);
      }
    }
  }
}

TEST(PdfSignatures, APdfWithoutSignatureFieldsIsUnsigned) {
  std::string pdf = fixtures::MakeSignedPdf();
  // The trailing space keeps the length at eight, so offsets stay right. The field is now a text
  // field, and although the signed value's bytes are still in the file, the checker finds no
  // signature field that leads to them.
  pdf.replace(pdf.find("/FT /Sig"), 8, "/FT /Tx ");
  const SignaturesResult result = Check(pdf);
  EXPECT_EQ(result.verdict, SignatureVerdict::kUnsigned);
  EXPECT_EQ(result.reason, kReasonUnsigned);
}

}  // namespace
}  // namespace quillet
