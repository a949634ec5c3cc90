// The OFD signature check on packages signed in code: both seal signature forms and a CMS value verify;
// each kind of change after signing is named by the check it breaks; broken values are unreadable.
#include <gtest/gtest.h>

#include <functional>

#include "ofd/ofd_package.h"
#include "signature/signature_check.h"
#include "signature_fixtures.h"

namespace quillet {
namespace {

using fixtures::OfdSignatureForm;
using fixtures::SignedOfd;
using fixtures::SignOptions;

// No trust roots are given, so reports carry the state kNoRoots. The verdicts in these tests
// therefore speak of whether the content changed, not of who issued the certificate.
SignaturesResult Check(const std::string& zip) { return CheckFileSignatures(zip, "", TrustRoots()); }

// The failed checks as "name target", for comparing with a table.
std::vector<std::string> Failed(const SignaturesResult& result) {
  // Entries keep the order of the signatures and of their checks, so comparing with an expected
  // list also fixes that order. An entry looks like "dataHash Doc_0/Signs/Sign_0/Signature.xml".
  std::vector<std::string> out;
  for (const SignatureReport& report : result.signatures) {
    for (const SignatureCheckItem& check : report.checks) {
      if (!check.passed) out.push_back(check.name + " " + check.target);
    }
  }
  return out;
}

// These strings must equal the form the checker reports, since they are compared with it as well
// as used in traces.
const char* FormName(OfdSignatureForm form) {
  return form == OfdSignatureForm::kSesV4 ? "SES v4" : form == OfdSignatureForm::kSesV1 ? "SES v1" : "CMS";
}

TEST(OfdSignatures, PackagesSignedInEitherSealFormOrWithCmsAreIntact) {
  for (OfdSignatureForm form : {OfdSignatureForm::kSesV4, OfdSignatureForm::kSesV1, OfdSignatureForm::kCms}) {
    SignOptions options;
    options.form = form;
    const SignaturesResult result = Check(fixtures::MakeSignedOfd(options).Zip());
    SCOPED_TRACE(FormName(form));
    EXPECT_EQ(result.verdict, SignatureVerdict::kIntact) << SignaturesToJson(result);
    EXPECT_EQ(result.reason, kReasonIntact);
    EXPECT_EQ(result.format, "ofd");
    ASSERT_EQ(result.signatures.size(), 1u);
    const SignatureReport& r = result.signatures.front();
    EXPECT_EQ(r.form, FormName(form));
    EXPECT_EQ(r.result, SignatureVerdict::kIntact);
    EXPECT_TRUE(Failed(result).empty());
    EXPECT_EQ(r.digestMethod, "SM3");
    EXPECT_EQ(r.certificateAtSigning, "签名时证书在有效期内");
    EXPECT_EQ(r.trust, TrustState::kNoRoots);
    EXPECT_EQ(r.trustReason, kReasonNoRoots);
    EXPECT_TRUE(result.unsignedParts.empty());
    // Five parts, the signed file's digest, the signature, and for a seal its maker's signature.
    EXPECT_EQ(r.checks.size(), form == OfdSignatureForm::kCms ? 7u : 8u);
    // A CMS value has no seal and is made with a different signer, so the seal fields and the
    // signer expectations below apply only to the two seal forms.
    if (form == OfdSignatureForm::kCms) {
      EXPECT_EQ(r.signer.commonName, "Quillet CMS 签名者");
      continue;
    }
    EXPECT_EQ(r.signer.commonName, "国家税务总局测试省税务局");
    EXPECT_EQ(r.signer.organization, "Quillet 测试");
    EXPECT_NE(r.signer.issuer.find("Quillet 测试根证书"), std::string::npos) << r.signer.issuer;
    // The time is reported as each form carries it: the v4 value as a UTC time with T and Z, the
    // v1 value as plain text without a zone.
    EXPECT_EQ(r.signingTime, form == OfdSignatureForm::kSesV4 ? "2024-03-01T12:00:00Z" : "2024-03-01 12:00:00");
    EXPECT_EQ(r.sealName, "测试发票专用章");
    EXPECT_EQ(r.sealId, "32010600000001");
    EXPECT_EQ(r.sealMaker, "测试电子印章制作系统");
    EXPECT_EQ(r.signatureMethod, "SM2-SM3");
  }
}

TEST(OfdSignatures, ACertificateExpiredSinceSigningIsNoChange) {
  SignOptions options;
  // This certificate ended on 2025-01-01, after the fixtures' signing time of 2024-03-01. Validity
  // is judged at signing, so the verdict stays intact and the later expiry shows only in the
  // wording.
  options.signer = &fixtures::TestKeys().expired;
  const SignaturesResult result = Check(fixtures::MakeSignedOfd(options).Zip());
  EXPECT_EQ(result.verdict, SignatureVerdict::kIntact) << SignaturesToJson(result);
  ASSERT_EQ(result.signatures.size(), 1u);
  EXPECT_EQ(result.signatures.front().certificateAtSigning, "签名时证书在有效期内（证书现已过期）");
  EXPECT_EQ(result.signatures.front().signer.notAfter, "2025-01-01T00:00:00Z");
}

TEST(OfdSignatures, ReferencesAreCheckedWithTheDigestTheyName) {
  // The digest may be named in upper or lower case, with or without a hyphen, as a dotted object
  // identifier, or left empty; each spelling has to lead to a digest that matches the one used for
  // signing.
  const std::string methods[] = {"",     "sm3",           "1.2.156.10197.1.401",    "SHA-256", "sha256",
                                 "sha1", "1.3.14.3.2.26", "2.16.840.1.101.3.4.2.1", "md5"};
  for (const std::string& method : methods) {
    SignOptions options;
    options.checkMethod = method;
    const SignaturesResult result = Check(fixtures::MakeSignedOfd(options).Zip());
    EXPECT_EQ(result.verdict, SignatureVerdict::kIntact) << method << SignaturesToJson(result);
  }
  // A keyed digest cannot be checked offline: neither intact nor changed.
  SignOptions keyed;
  keyed.checkMethod = "1.2.156.10197.1.401.2";
  const SignaturesResult result = Check(fixtures::MakeSignedOfd(keyed).Zip());
  // An algorithm the checker does not support must not be reported as a change, because nothing
  // was compared. The reason repeats the identifier, so a reader can see which one it was.
  EXPECT_EQ(result.verdict, SignatureVerdict::kUnreadable);
  EXPECT_EQ(result.reason, "不支持的摘要算法：1.2.156.10197.1.401.2");
}

// One row of the table. The steps run in a fixed order: before adjusts the options, the package is
// signed, after alters the result, and then it is checked. Either step may be null.
struct Tampering {
  const char* what;
  std::function<void(SignOptions&)> before;  // how the file is signed
  std::function<void(SignedOfd&)> after;     // what happens to it afterwards
  std::vector<std::string> failed;           // the checks that must fail, and only they
  const char* reason;
};

TEST(OfdSignatures, EachChangeAfterSigningIsNamedByTheCheckItBreaks) {
  const char* page = "Doc_0/Pages/Page_0/Content.xml";
  auto editAmount = [page](SignedOfd& f) {
    std::string& content = f.Part(page);
    // The replacement has the same six characters in length, so only the amount differs and the
    // XML stays well formed.
    content.replace(content.find("100.00"), 6, "900.00");
  };
  // The failed lists are compared whole, so a change that also breaks a second check makes its row
  // fail.
  const Tampering cases[] = {
      {"a part changed",
       nullptr,
       editAmount,
       {"reference Doc_0/Pages/Page_0/Content.xml"},
       "文件在签名后被修改：Doc_0/Pages/Page_0/Content.xml"},
      {"a part changed and its CheckValue recomputed",
       nullptr,
       [&](SignedOfd& f) {
         // Once the CheckValues are recomputed the references match again, but that rewrites
         // Signature.xml, whose digest lies in the signed value. The failure therefore moves from
         // the reference to dataHash, while the signature over the untouched value still holds.
         editAmount(f);
         f.RecomputeReferences();
       },
       {"dataHash Doc_0/Signs/Sign_0/Signature.xml"},
       "签名数据的摘要与签名文件不符"},
      {"a signature byte flipped",
       nullptr,
       [](SignedOfd& f) { f.value.back() ^= 0x01; },
       {"signature 国家税务总局测试省税务局"},
       "签名值无效（签名数据被修改或与证书不符）"},
      {"another certificate in the value",
       [](SignOptions& o) { o.certInValue = &fixtures::TestKeys().other; },
       nullptr,
       {"signature 另一个签名者"},
       "签名值无效（签名数据被修改或与证书不符）"},
      {"a part added",
       nullptr,
       [](SignedOfd& f) {
         // No reference names the new part, so no check can fail and the list stays empty. The
         // verdict still becomes kChanged, because content outside the signature is found
         // separately.
         f.added.push_back({"Doc_0/Attachs/extra.xml", "<Extra/>"});
       },
       {},
       kReasonUnsignedContent},
      {"a referenced part missing",
       nullptr,
       [](SignedOfd& f) { f.parts.erase(f.parts.begin() + 4); },  // the attachment's XML
       {"reference Doc_0/Attachs/original_invoice.xml"},
       "签名引用的文件不存在：Doc_0/Attachs/original_invoice.xml"},
      {"a data digest of other bytes",
       [](SignOptions& o) { o.dataHashOf = "<ofd:Signature/>"; },
       nullptr,
       {"dataHash Doc_0/Signs/Sign_0/Signature.xml"},
       "签名数据的摘要与签名文件不符"},
  };
  for (OfdSignatureForm form : {OfdSignatureForm::kSesV4, OfdSignatureForm::kSesV1}) {
    for (const Tampering& c : cases) {
      SCOPED_TRACE(std::string(FormName(form)) + ": " + c.what);
      SignOptions options;
      options.form = form;
      // A null entry makes an empty std::function, and calling one throws std::bad_function_call,
      // hence the test here and before after.
      if (c.before) c.before(options);
      SignedOfd file = fixtures::MakeSignedOfd(options);
      if (c.after) c.after(file);
      const SignaturesResult result = Check(file.Zip());
      EXPECT_EQ(result.verdict, SignatureVerdict::kChanged) << SignaturesToJson(result);
      EXPECT_EQ(Failed(result), c.failed);
      EXPECT_EQ(result.reason, c.reason);
    }
  }
  // The part added is named.
  SignedOfd file = fixtures::MakeSignedOfd();
  file.added.push_back({"Doc_0/Pages/Page_1/Content.xml", "<ofd:Page/>"});
  // The table compares only the reason, so this extra package shows that the path of the added
  // part reaches the caller too.
  EXPECT_EQ(Check(file.Zip()).unsignedParts, std::vector<std::string>{"Doc_0/Pages/Page_1/Content.xml"});
}

TEST(OfdSignatures, TheSealIsCheckedAgainstItsMaker) {
  // The seal's name edited inside the value: the signer's signature and the maker's both break.
  SignedOfd file = fixtures::MakeSignedOfd();
  const size_t at = file.value.find("测试发票专用章");
  ASSERT_NE(at, std::string::npos);
  // Each of these characters takes three bytes in UTF-8, so offset 3 is the first byte of the
  // second one. Flipping its lowest bit keeps every length intact; the value still parses, and the
  // result is kChanged rather than kUnreadable.
  file.value[at + 3] ^= 0x01;
  const SignaturesResult result = Check(file.Zip());
  EXPECT_EQ(result.verdict, SignatureVerdict::kChanged);
  const std::vector<std::string> failed = Failed(result);
  ASSERT_EQ(failed.size(), 2u) << SignaturesToJson(result);
  EXPECT_EQ(failed[0], "signature 国家税务总局测试省税务局");
  // Only the start of the entry is compared, which leaves the target of the maker's check open.
  EXPECT_EQ(failed[1].rfind("sealSignature ", 0), 0u);
}

TEST(OfdSignatures, BrokenSignedValuesAreUnreadable) {
  const std::string good = fixtures::MakeSignedOfd().value;
  std::string deep;
  // Each pair opens a sequence of indefinite length that is never closed, giving 5000 levels in
  // 10,000 bytes. The parser has to give up on such nesting without exhausting the stack.
  for (int i = 0; i < 5000; ++i) deep += "\x30\x80";
  std::string badCert = good;
  // The signer's certificate starts "30 82"; damage its inner length so it no longer parses.
  const size_t certAt = good.find(fixtures::TestKeys().signer.CertDer());
  ASSERT_NE(certAt, std::string::npos);
  // Bytes 0 to 3 are the outer header, 30 82 and two length bytes, and byte 4 is the tag of the
  // inner sequence. Byte 5 is thus where the inner length begins, and ff is not a valid length
  // there.
  badCert[certAt + 5] = char(0xff);
  // The values fail at different depths: nothing at all, a tag without a length, a value cut in
  // half or after 40 bytes, bytes that are no structure, the deep nesting, a length field claiming
  // 4,294,967,295 bytes, and a good value with a damaged certificate.
  const std::string values[] = {
      "",
      "\x30",
      good.substr(0, good.size() / 2),
      good.substr(0, 40),
      std::string(300, '\xff'),
      deep,
      "\x30\x84\xff\xff\xff\xff",
      badCert,
  };
  for (const std::string& value : values) {
    // A new package is signed for each value and only the value is replaced, so its parts and
    // digests are in order and the verdict can come only from the value.
    SignedOfd file = fixtures::MakeSignedOfd();
    file.value = value;
    const SignaturesResult result = Check(file.Zip());
    EXPECT_EQ(result.verdict, SignatureVerdict::kUnreadable) << value.size() << SignaturesToJson(result);
    EXPECT_EQ(result.reason, kReasonUnreadable) << value.size();
  }
}

TEST(OfdSignatures, HostileSignaturePartsGetBoundedWork) {
  // A signature naming more parts than any document has is refused, not read.
  SignedOfd many = fixtures::MakeSignedOfd();
  std::string refs;
  // The loop runs to the limit inclusive, so it adds one reference more than allowed, whatever the
  // package already had.
  for (size_t i = 0; i <= kMaxCheckedReferences; ++i)
    refs += "<ofd:Reference FileRef=\"/OFD.xml\"><ofd:CheckValue>AA==</ofd:CheckValue></ofd:Reference>";
  // Inserting before the closing tag keeps the XML well formed, so the refusal comes from the
  // count and not from a parse error.
  many.signatureXml.insert(many.signatureXml.find("</ofd:References>"), refs);
  const SignaturesResult refused = Check(many.Zip());
  EXPECT_EQ(refused.verdict, SignatureVerdict::kUnreadable);
  EXPECT_EQ(refused.reason, "签名引用的文件过多");
  // A list naming one signature a hundred times: each is checked, up to the bound.
  SignedOfd repeated = fixtures::MakeSignedOfd();
  repeated.listed = 100;
  const SignaturesResult result = Check(repeated.Zip());
  // The list has 100 entries, so the reports stop at the limit; the test relies on
  // kMaxCheckedSignatures being no more than 100. Stopping there does not spoil the verdict for a
  // package that is otherwise intact.
  EXPECT_EQ(result.signatures.size(), kMaxCheckedSignatures);
  EXPECT_EQ(result.verdict, SignatureVerdict::kIntact);
}

TEST(OfdSignatures, AFileWithoutSignaturesIsUnsignedAndGarbageIsUnreadable) {
  const SignaturesResult unsignedResult = Check(fixtures::MakeUnsignedOfd());
  EXPECT_EQ(unsignedResult.verdict, SignatureVerdict::kUnsigned);
  EXPECT_EQ(unsignedResult.reason, kReasonUnsigned);
  EXPECT_TRUE(unsignedResult.signatures.empty());
  // Data that is not a package at all must not pass as merely unsigned: kUnsigned is kept for a
  // file that could be read and has no signatures.
  const SignaturesResult garbage = Check("not an invoice at all");
  EXPECT_EQ(garbage.verdict, SignatureVerdict::kUnreadable);
}

}  // namespace
}  // namespace quillet
