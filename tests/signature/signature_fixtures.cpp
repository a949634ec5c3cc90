/*
 * Builds signed and unsigned OFD packages and signed PDFs wholly in memory, with OpenSSL doing the
 * cryptography. Small DER helpers nest into the electronic seal values, while CMS values come from
 * OpenSSL's own encoder. For an OFD, the parts are digested into Signature.xml, that text is
 * signed into the value, and both stay editable until Zip writes the package. For a PDF, the file
 * is laid out with fixed-width placeholders first, then signed, then filled in without moving a
 * byte. Test keys are created on first use and shared for the life of the process.
 */
#include "signature_fixtures.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "common/codecs.h"
#include "ofd_fixtures.h"

namespace quillet::fixtures {
namespace {

// SM2 mixes this ID into the digest ahead of the message, so a verifier has to use the same one or
// the signature fails.
constexpr std::string_view kSm2Id = "1234567812345678";
constexpr const char* kSm2WithSm3 = "1.2.156.10197.1.501";
// Archive names carry no leading slash. SesValue puts one in front for the seal value's property
// field, and Zip uses the name as it stands.
constexpr const char* kSignaturePart = "Doc_0/Signs/Sign_0/Signature.xml";

void Need(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("signature fixture: ") + what);
}

// DER length: one byte below 0x80, otherwise a byte of 0x80 plus the count of length bytes, then
// the length in big-endian order without leading zeros. For 300 (0x12C) the loop puts 2C in, then
// 01 before it, giving 82 01 2C.
std::string Length(size_t n) {
  if (n < 0x80) return std::string(1, char(n));
  std::string bytes;
  for (size_t v = n; v; v >>= 8) bytes.insert(bytes.begin(), char(v & 0xff));
  return char(0x80 | bytes.size()) + bytes;
}

// The length is counted from finished content, so structures are built from the inside out: inner
// elements are encoded first and passed in as bytes.
std::string Tlv(unsigned char tag, const std::string& content) { return char(tag) + Length(content.size()) + content; }
std::string Seq(const std::string& content) { return Tlv(0x30, content); }
// Writes a single content byte, so it holds 0 to 127; from 128 on, the top bit would make DER read
// the number as negative.
std::string Int(int v) { return Tlv(0x02, std::string(1, char(v))); }
std::string Ia5(const std::string& s) { return Tlv(0x16, s); }
std::string Utf8(const std::string& s) { return Tlv(0x0c, s); }
std::string Octets(const std::string& s) { return Tlv(0x04, s); }
// The leading zero byte is the BIT STRING's count of unused bits in its last byte; whole bytes
// leave none unused.
std::string Bits(const std::string& s) { return Tlv(0x03, std::string(1, '\0') + s); }
std::string GenTime(const std::string& s) { return Tlv(0x18, s); }
std::string UtcTime(const std::string& s) { return Tlv(0x17, s); }
// Takes the dotted form only, since the 1 passed to OBJ_txt2obj turns name lookup off.
// i2d_ASN1_OBJECT already writes tag and length, so the result is not wrapped in Tlv.
std::string Oid(const char* text) {
  ASN1_OBJECT* obj = OBJ_txt2obj(text, 1);
  unsigned char* der = nullptr;
  const int len = i2d_ASN1_OBJECT(obj, &der);
  std::string out(reinterpret_cast<char*>(der), size_t(len));
  OPENSSL_free(der);
  ASN1_OBJECT_free(obj);
  return out;
}

std::string Sm3(const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  Need(EVP_Digest(data.data(), data.size(), out, &len, EVP_sm3(), nullptr) == 1, "sm3");
  return std::string(reinterpret_cast<char*>(out), len);
}

// Returns a signing context that carries the SM2 ID. The key context is attached before
// EVP_DigestSignInit, because the init would otherwise create one of its own without the ID.
// Release the result with FreeSm2Context, not with EVP_MD_CTX_free alone.
EVP_MD_CTX* Sm2Context(EVP_PKEY* key) {
  EVP_MD_CTX* mctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  Need(mctx && pctx && EVP_PKEY_CTX_set1_id(pctx, kSm2Id.data(), kSm2Id.size()) > 0, "sm2 id");
  EVP_MD_CTX_set_pkey_ctx(mctx, pctx);
  Need(EVP_DigestSignInit(mctx, nullptr, EVP_sm3(), nullptr, key) > 0, "sm2 sign init");
  return mctx;
}

void FreeSm2Context(EVP_MD_CTX* mctx) {
  // A key context attached with EVP_MD_CTX_set_pkey_ctx still belongs to the caller, so freeing
  // the digest context leaves it alive. Its pointer has to be fetched before the digest context is
  // gone.
  EVP_PKEY_CTX* pctx = EVP_MD_CTX_get_pkey_ctx(mctx);
  EVP_MD_CTX_free(mctx);
  EVP_PKEY_CTX_free(pctx);
}

// Makes a certificate for key, signed by the issuer's key, or by key itself when issuer is null.
// The caller keeps its own reference to key and still has to free it. The sm2 flag describes the
// signing key, so an issuer must be of the same kind.
KeyAndCert MakeCert(EVP_PKEY* key, const std::string& commonName, const KeyAndCert* issuer, bool sm2,
                    const char* notAfter = "20400101000000Z") {
  // Gives each certificate of the process its own serial number, starting at 1001; being atomic,
  // it also holds when certificates are made on several threads.
  static std::atomic<long> serial{1000};
  X509* x = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that allows the extension added
  // below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
  // Valid at the fixtures' signing time (2024-03-01).
  ASN1_TIME_set_string(X509_getm_notBefore(x), "20200101000000Z");
  ASN1_TIME_set_string(X509_getm_notAfter(x), notAfter);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("CN"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Quillet 测试"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // For a self-signed certificate the issuer is its own subject, so this has to follow the name
  // entries above.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->cert.get()) : name);
  X509_set_pubkey(x, key);
  X509V3_CTX v3;
  X509V3_set_ctx(&v3, issuer ? issuer->cert.get() : x, x, nullptr, nullptr, 0);
  // Certificates without an issuer become CAs and can serve as roots; issued ones are end-entity
  // certificates that cannot issue further.
  const char* constraints = issuer ? "critical,CA:FALSE" : "critical,CA:TRUE";
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, constraints)) {
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  EVP_PKEY* signingKey = issuer ? issuer->key.get() : key;
  // SM2 signs through a prepared context because plain X509_sign has no parameter for the ID.
  if (sm2) {
    EVP_MD_CTX* mctx = Sm2Context(signingKey);
    Need(X509_sign_ctx(x, mctx) > 0, "certificate signature");
    FreeSm2Context(mctx);
  } else {
    Need(X509_sign(x, signingKey, EVP_sha256()) > 0, "certificate signature");
  }
  KeyAndCert out;
  // The shared_ptr frees one reference when it goes, so it gets its own here. The certificate
  // needs no such step: the only reference to x passes to out.cert.
  EVP_PKEY_up_ref(key);
  out.key.reset(key, EVP_PKEY_free);
  out.cert.reset(x, X509_free);
  return out;
}

// Encodes the part of the seal that the maker signs. Version 4 has an extra integer before the
// certificate list and GeneralizedTime dates with four-digit years; the earlier form has UTCTime
// with two, so 20340101 becomes 340101.
std::string SealInfo(int version, const std::string& makerCert) {
  const std::string header = Seq(Ia5("ES") + Int(version) + Ia5("Quillet"));
  const std::string certs = Seq(Octets(makerCert));
  const std::string property = version == 4
                                   ? Seq(Int(1) + Utf8("测试发票专用章") + Int(1) + certs + GenTime("20240101000000Z") +
                                         GenTime("20240101000000Z") + GenTime("20340101000000Z"))
                                   : Seq(Int(1) + Utf8("测试发票专用章") + certs + UtcTime("240101000000Z") +
                                         UtcTime("240101000000Z") + UtcTime("340101000000Z"));
  // The bytes merely begin like a PNG and hold no image, so this seal cannot be used to test
  // drawing.
  const std::string picture = Seq(Ia5("png") + Octets("\x89PNG seal picture") + Int(40) + Int(40));
  return Seq(header + Ia5("32010600000001") + property + picture);
}

// Builds a seal signature value with two nested signatures: the maker's over the seal info, then
// the signer's over tbs, which contains the whole seal and the digest of Signature.xml. Each
// signature covers the exact DER bytes built just before it, so info and tbs are kept as strings
// and reused, not encoded again.
std::string SesValue(const SignOptions& options, const std::string& signatureXml) {
  const SigningKeys& keys = TestKeys();
  const std::string makerCert = keys.maker.CertDer();
  const KeyAndCert& signer = options.signer ? *options.signer : keys.signer;
  // certInValue changes only the certificate written down; the signature is still made with the
  // signer's key. That is how a value whose certificate does not match its signature is produced.
  const std::string signerCert = (options.certInValue ? *options.certInValue : signer).CertDer();
  const std::string dataHash = Sm3(options.dataHashOf.empty() ? signatureXml : options.dataHashOf);
  const std::string property = Ia5(std::string("/") + kSignaturePart);
  if (options.form == OfdSignatureForm::kSesV4) {
    const std::string info = SealInfo(4, makerCert);
    const std::string seal =
        Seq(info + Octets(makerCert) + Oid(kSm2WithSm3) + Bits(Sm2Sign(keys.maker.key.get(), info)));
    // In this form the signer's certificate and algorithm stand outside tbs, so they are not
    // covered by the signature.
    const std::string tbs = Seq(Int(4) + seal + GenTime("20240301120000Z") + Bits(dataHash) + property);
    return Seq(tbs + Octets(signerCert) + Oid(kSm2WithSm3) + Bits(Sm2Sign(signer.key.get(), tbs)));
  }
  const std::string info = SealInfo(1, makerCert);
  const std::string seal =
      Seq(info + Seq(Octets(makerCert) + Oid(kSm2WithSm3) + Bits(Sm2Sign(keys.maker.key.get(), info))));
  // In the earlier form the certificate and algorithm lie inside tbs and are signed too. The time
  // is plain text in a BIT STRING instead of a GeneralizedTime.
  const std::string tbs = Seq(Int(1) + seal + Bits("2024-03-01 12:00:00") + Bits(dataHash) + property +
                              Octets(signerCert) + Oid(kSm2WithSm3));
  return Seq(tbs + Bits(Sm2Sign(signer.key.get(), tbs)));
}

// Returns a DER SignedData without the content, so a checker has to supply the same bytes. With md
// null, OpenSSL picks the key's default digest.
std::string CmsSign(const KeyAndCert& signer, const std::string& content, const EVP_MD* md = nullptr) {
  BIO* in = BIO_new_mem_buf(content.data(), int(content.size()));
  // CMS_PARTIAL keeps the structure open so that the signer can be added with a chosen digest;
  // CMS_final then reads the content and signs. CMS_BINARY stops line endings from being
  // converted, which would alter the digested bytes.
  CMS_ContentInfo* cms =
      CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP);
  Need(cms && CMS_add1_signer(cms, signer.cert.get(), signer.key.get(), md, CMS_BINARY) != nullptr, "cms signer");
  Need(CMS_final(cms, in, nullptr, CMS_DETACHED | CMS_BINARY) == 1, "cms final");
  unsigned char* der = nullptr;
  const int len = i2d_CMS_ContentInfo(cms, &der);
  std::string out(reinterpret_cast<char*>(der), size_t(len));
  OPENSSL_free(der);
  CMS_ContentInfo_free(cms);
  BIO_free(in);
  return out;
}

// The digest a CheckMethod names; a method this table lacks is written with SM3 (the check must then
// refuse it).
std::string ReferenceDigest(const std::string& method, const std::string& bytes) {
  const std::pair<const char*, const EVP_MD*> known[] = {
      {"sha256", EVP_sha256()},
      {"SHA-256", EVP_sha256()},
      {"2.16.840.1.101.3.4.2.1", EVP_sha256()},
      {"sha1", EVP_sha1()},
      {"1.3.14.3.2.26", EVP_sha1()},
      {"md5", EVP_md5()},
      {"1.2.840.113549.2.5", EVP_md5()},
  };
  for (const auto& [name, md] : known) {
    // Names are compared exactly, case included: "sha256" and "SHA-256" are found, while "SHA256"
    // falls through to SM3.
    if (method != name) continue;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    Need(EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) == 1, "reference digest");
    return std::string(reinterpret_cast<char*>(out), len);
  }
  // SM3's own identifier and an empty method also arrive here, and for them this is the digest
  // meant.
  return Sm3(bytes);
}

// Writes one Reference per part, in the order given, with a slash before the archive name. Names
// and method go in unescaped, so they must not contain XML markup characters or quotes. The
// signing time matches the one in the seal values.
std::string SignatureXml(const std::vector<std::pair<std::string, std::string>>& parts, const std::string& method) {
  std::string refs;
  for (const auto& [name, bytes] : parts)
    refs += "<ofd:Reference FileRef=\"/" + name + "\"><ofd:CheckValue>" + Base64Encode(ReferenceDigest(method, bytes)) +
            "</ofd:CheckValue></ofd:Reference>";
  const std::string methodAttr = method.empty() ? "" : " CheckMethod=\"" + method + "\"";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<ofd:Signature xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:SignedInfo>"
         "<ofd:Provider ProviderName=\"Quillet tests\" Version=\"1.0\" Company=\"Quillet\"/>"
         "<ofd:SignatureMethod>1.2.156.10197.1.501</ofd:SignatureMethod>"
         "<ofd:SignatureDateTime>20240301120000</ofd:SignatureDateTime>"
         "<ofd:References" +
         methodAttr + ">" + refs +
         "</ofd:References><ofd:StampAnnot ID=\"1\" PageRef=\"1\" Boundary=\"10 10 40 40\"/></ofd:SignedInfo>"
         "<ofd:SignedValue>/Doc_0/Signs/Sign_0/SignedValue.dat</ofd:SignedValue></ofd:Signature>";
}

}  // namespace

std::string KeyAndCert::CertDer() const {
  // With a null pointer passed in, OpenSSL allocates the buffer itself, so it is copied and then
  // released with OPENSSL_free.
  unsigned char* der = nullptr;
  const int len = i2d_X509(cert.get(), &der);
  std::string out(reinterpret_cast<char*>(der), size_t(len));
  OPENSSL_free(der);
  return out;
}

std::string KeyAndCert::CertPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert.get());
  char* data = nullptr;
  // data points into the BIO's own memory, so the text must be copied before BIO_free.
  const long len = BIO_get_mem_data(bio, &data);
  std::string out(data, size_t(len));
  BIO_free(bio);
  return out;
}

KeyAndCert MakeSm2Cert(const std::string& commonName, const KeyAndCert* issuer, const char* notAfter) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  Need(key != nullptr, "sm2 key");
  KeyAndCert out = MakeCert(key, commonName, issuer, true, notAfter);
  EVP_PKEY_free(key);
  return out;
}

KeyAndCert MakeRsaCert(const std::string& commonName) {
  // The key size is read as a variadic size_t, so the cast is needed; a bare int would have the
  // wrong type there.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
  Need(key != nullptr, "rsa key");
  KeyAndCert out = MakeCert(key, commonName, nullptr, false);
  EVP_PKEY_free(key);
  return out;
}

const SigningKeys& TestKeys() {
  // The root is made first because signer and expired are issued by it. The result lives until the
  // process ends, so pointers to its members can be kept in SignOptions. signer and expired share
  // a common name but differ in key and end date.
  static const SigningKeys keys = [] {
    SigningKeys k;
    k.root = MakeSm2Cert("Quillet 测试根证书");
    k.signer = MakeSm2Cert("国家税务总局测试省税务局", &k.root);
    k.maker = MakeSm2Cert("测试电子印章制作系统");
    k.other = MakeSm2Cert("另一个签名者");
    k.expired = MakeSm2Cert("国家税务总局测试省税务局", &k.root, "20250101000000Z");
    return k;
  }();
  return keys;
}

std::string Sm2Sign(EVP_PKEY* key, const std::string& data) {
  EVP_MD_CTX* mctx = Sm2Context(key);
  size_t len = 0;
  // The first call, with no output buffer, only asks for the largest possible size. A DER
  // signature varies in length, so the second call sets len to the real one and the string is cut
  // to it.
  Need(EVP_DigestSign(mctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) > 0,
       "sm2 sign size");
  std::string out(len, '\0');
  Need(EVP_DigestSign(mctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(data.data()), data.size()) > 0,
       "sm2 sign");
  out.resize(len);
  FreeSm2Context(mctx);
  return out;
}

// Packs the fields as they are now and recomputes nothing, so an edit made after signing reaches
// the package with its old digest. Each listing points at the same Signature.xml: listed = 2 gives
// IDs 1 and 2, and 0 gives an empty list.
std::string SignedOfd::Zip() const {
  std::vector<ZipEntry> entries;
  for (const auto& [name, bytes] : parts) entries.push_back({name, bytes});
  std::string list;
  for (int i = 0; i < listed; ++i)
    list += "<ofd:Signature ID=\"" + std::to_string(i + 1) + "\" Type=\"" + listType +
            "\" BaseLoc=\"Sign_0/Signature.xml\"/>";
  entries.push_back({"Doc_0/Signs/Signatures.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Signatures "
                     "xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:MaxSignId>1</"
                     "ofd:MaxSignId>" +
                         list + "</ofd:Signatures>"});
  entries.push_back({kSignaturePart, signatureXml});
  entries.push_back({"Doc_0/Signs/Sign_0/SignedValue.dat", value});
  for (const auto& [name, bytes] : added) entries.push_back({name, bytes});
  return MakeZip(entries);
}

// Finds signed parts only, not those in added, and returns a reference for editing in place. After
// an edit the part's digest in Signature.xml is out of date until RecomputeReferences runs. Adding
// to parts can invalidate the reference.
std::string& SignedOfd::Part(const std::string& name) {
  for (auto& part : parts) {
    if (part.first == name) return part.second;
  }
  throw std::runtime_error("signature fixture: no part " + name);
}

// Leaves value untouched. Called after signing, it makes the references agree with the parts
// again, while the value still belongs to the earlier Signature.xml.
void SignedOfd::RecomputeReferences(const std::string& checkMethod) { signatureXml = SignatureXml(parts, checkMethod); }

namespace {

// OFD.xml is itself among the signed parts, so its link to Signatures.xml has to be there before
// the digests are taken; withSignatures decides that here.
std::vector<std::pair<std::string, std::string>> InvoicePartsToSign(bool withSignatures) {
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  return {
      {"OFD.xml", decl + "<ofd:OFD " + ns +
                      " DocType=\"OFD\" Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>quillet-signed</"
                      "ofd:DocID></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>" +
                      (withSignatures ? "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>" : "") +
                      "</ofd:DocBody></ofd:OFD>"},
      {"Doc_0/Document.xml",
       decl + "<ofd:Document " + ns +
           "><ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 140</"
           "ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
           "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages><ofd:Attachments>Attachs/Attachments.xml</"
           "ofd:Attachments></ofd:Document>"},
      {"Doc_0/Pages/Page_0/Content.xml",
       decl + "<ofd:Page " + ns +
           "><ofd:Content><ofd:Layer ID=\"2\"><ofd:TextObject ID=\"3\" Boundary=\"20 20 60 10\" Font=\"4\" "
           "Size=\"4\"><ofd:TextCode X=\"0\" Y=\"4\">价税合计 ¥100.00</ofd:TextCode></ofd:TextObject></ofd:Layer></"
           "ofd:Content></ofd:Page>"},
      {"Doc_0/Attachs/Attachments.xml",
       decl + "<ofd:Attachments " + ns +
           "><ofd:Attachment ID=\"5\" Name=\"original_invoice\" Format=\"xml\"><ofd:FileLoc>original_invoice.xml</"
           "ofd:FileLoc></ofd:Attachment></ofd:Attachments>"},
      {"Doc_0/Attachs/original_invoice.xml", decl + "<Invoice><Amount>100.00</Amount></Invoice>"},
  };
}

}  // namespace

SignedOfd MakeSignedOfd(const SignOptions& options) { return SignOfdParts(InvoicePartsToSign(true), options); }

SignedOfd SignInvoice(InvoiceParts parts, const SignOptions& options) {
  // Works on the by-value copy, so the caller's parts keep their contents. The signature parts of
  // the finished package come from SignedOfd::Zip.
  parts.signaturesXml.clear();
  parts.signatureXml.clear();
  parts.sealDer.clear();
  std::vector<std::pair<std::string, std::string>> named;
  for (ZipEntry& e : InvoiceEntries(parts)) named.emplace_back(std::move(e.name), std::move(e.bytes));
  return SignOfdParts(std::move(named), options);
}

SignedOfd SignOfdParts(std::vector<std::pair<std::string, std::string>> parts, const SignOptions& options) {
  SignedOfd out;
  out.parts = std::move(parts);
  // Signature.xml has to exist before either branch below, since its text is what the value signs.
  out.RecomputeReferences(options.checkMethod);
  if (options.form == OfdSignatureForm::kCms) {
    static const KeyAndCert rsa = MakeRsaCert("Quillet CMS 签名者");
    // CMS checks that key and certificate belong together, so certInValue supplies both here. The
    // signer and dataHashOf options affect only the seal forms.
    out.value = CmsSign(options.certInValue ? *options.certInValue : rsa, out.signatureXml);
    out.listType = "Sign";
  } else {
    out.value = SesValue(options, out.signatureXml);
  }
  return out;
}

std::string MakeUnsignedOfd() {
  std::vector<ZipEntry> entries;
  for (const auto& [name, bytes] : InvoicePartsToSign(false)) entries.push_back({name, bytes});
  return MakeZip(entries);
}

namespace {

// A PDF written object by object, with its cross-reference table.
class PdfText {
 public:
  // start may be a whole existing file: offsets are measured in text_, so objects added later
  // still count from the start of the file. The default's second line has bytes above 127, which
  // mark the file as binary.
  explicit PdfText(std::string start = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") : text_(std::move(start)) {}
  void Object(int number, const std::string& body) {
    // Recorded before the object is written, so that the offset points at its "N 0 obj" line.
    offsets_.emplace_back(number, text_.size());
    text_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  // The cross-reference section of the objects written since the start, then the trailer.
  void Finish(int size, const std::string& extraTrailer = "") {
    const size_t xref = text_.size();
    text_ += "xref\n";
    for (const auto& [number, offset] : offsets_) {
      char line[32];
      // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a
      // space, the letter, then a space and a newline.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      // Each object gets a subsection of its own ("3 1" for object 3 alone), so the numbers need
      // not be consecutive, as in an update that rewrites one object.
      text_ += std::to_string(number) + " 1\n" + line;
    }
    // An empty extraTrailer stands for the first section of a file. The entry goes in right after
    // the five bytes of "xref\n", behind every recorded offset, so none of them shifts.
    if (extraTrailer.empty()) {
      // The free head of a first section.
      text_.insert(xref + 5, "0 1\n0000000000 65535 f \n");
    }
    text_ += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R" + extraTrailer + " >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
  std::vector<std::pair<int, size_t>> offsets_;
};

// Counted in hex digits, so it leaves room for a value of 8192 bytes.
constexpr size_t kContentsHex = 16384;
// Has the same length as the final text, whose three numbers are padded to ten digits, so
// replacing it moves nothing and the cross-reference offsets stay right.
const char* const kRangeHolder = "/ByteRange [0 0000000000 0000000000 0000000000]";

}  // namespace

std::string MakeSignedPdf(bool pkcs1) {
  static const KeyAndCert rsa = MakeRsaCert("Quillet PDF 签名者");
  PdfText pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>");
  pdf.Object(4,
             "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 5 0 R >>");
  std::string cert;
  if (pkcs1) cert = " /Cert <" + HexLower(rsa.CertDer().data(), rsa.CertDer().size()) + ">";
  pdf.Object(5, std::string("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /") +
                    (pkcs1 ? "adbe.x509.rsa_sha1" : "adbe.pkcs7.detached") + cert + " " + kRangeHolder +
                    " /M (D:20240301120000+08'00') /Contents <" + std::string(kContentsHex, '0') + "> >>");
  // Size is the highest object number plus one: objects 1 to 5 give 6.
  pdf.Finish(6);
  std::string& text = pdf.text();
  // The ranges: everything but the hex string of /Contents.
  const size_t open = text.find("/Contents <") + 10;
  // open is the index of the "<" and close the one just past the ">", hence the 2 for both
  // brackets. With open at 1000, close is 17386, and the 16386 bytes between them stay unsigned.
  const size_t close = open + kContentsHex + 2;
  char range[64];
  std::snprintf(range, sizeof range, "/ByteRange [0 %010zu %010zu %010zu]", open, close, text.size() - close);
  text.replace(text.find(kRangeHolder), std::string(kRangeHolder).size(), range);
  // Taken only after the real ByteRange is in place, because that entry lies inside the signed
  // bytes.
  const std::string signedBytes = text.substr(0, open) + text.substr(close);
  std::string value;
  if (pkcs1) {
    EVP_MD_CTX* mctx = EVP_MD_CTX_new();
    size_t len = 0;
    Need(EVP_DigestSignInit(mctx, nullptr, EVP_sha1(), nullptr, rsa.key.get()) > 0, "rsa init");
    Need(EVP_DigestSign(mctx, nullptr, &len, reinterpret_cast<const unsigned char*>(signedBytes.data()),
                        signedBytes.size()) > 0,
         "rsa size");
    std::string signature(len, '\0');
    Need(EVP_DigestSign(mctx, reinterpret_cast<unsigned char*>(signature.data()), &len,
                        reinterpret_cast<const unsigned char*>(signedBytes.data()), signedBytes.size()) > 0,
         "rsa sign");
    EVP_MD_CTX_free(mctx);
    signature.resize(len);
    // This form stores the bare RSA signature wrapped in an OCTET STRING; the certificate is in
    // the dictionary's /Cert entry instead.
    value = Octets(signature);
  } else {
    value = CmsSign(rsa, signedBytes);
  }
  const std::string hex = HexLower(value.data(), value.size());
  Need(hex.size() <= kContentsHex, "contents room");
  // Overwrites digits after the "<" without changing the length, so the ranges still hold. The
  // digits left over remain zeros behind the DER value.
  text.replace(open + 1, hex.size(), hex);
  return text;
}

// Expects a file with a startxref line ending in a bare newline, as MakeSignedPdf writes it; the
// 10 skips that keyword and its newline to reach the offset's digits.
std::string AppendIncrementalUpdate(const std::string& pdf) {
  const size_t start = pdf.rfind("startxref\n") + 10;
  const std::string previous = pdf.substr(start, pdf.find('\n', start) - start);
  // Starting from the complete file leaves each earlier byte in place, so the signed ranges still
  // match and the new page object lies beyond them.
  PdfText update(pdf);
  update.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [4 0 R] >>");
  // /Prev links to the earlier cross-reference section, where readers find the objects not
  // rewritten here.
  update.Finish(6, " /Prev " + previous);
  return update.text();
}

}  // namespace quillet::fixtures
