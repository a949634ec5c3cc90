/*
 * Wraps OpenSSL for the signature checks: it maps algorithm names to digests, reads certificates
 * and times, and verifies signature values. VerifyWithCertificate hashes the data as part of
 * verifying, VerifyDigestWithCertificate takes a digest already made, and RecoverRsaDigest opens
 * an RSA value to get the digest inside. In the two verifying functions a plain EC key on the SM2
 * curve is first rebuilt as an SM2 key. Failures come back as null, false or empty values, and
 * failed parses and verifications clear OpenSSL's error queue so old errors do not linger.
 */
#include "signature/signature_crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quillet::sigcrypto {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

bool IsSm2Group(EVP_PKEY* key) {
  char group[64] = {};
  size_t len = 0;
  // An RSA key has no group name, so the lookup fails and the answer is false.
  if (!EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len)) return false;
  return std::string_view(group, len) == "SM2";
}

// OpenSSL 3 takes an SM2 signature only from a key typed SM2; a certificate's key on the SM2 curve may
// come out as a plain EC key, so it is rebuilt as an SM2 key from its public point.
PkeyPtr Sm2KeyOf(EVP_PKEY* key) {
  unsigned char point[256];
  size_t len = 0;
  if (!EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len)) return nullptr;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("SM2"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, len),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
  EVP_PKEY* out = nullptr;
  // If either call fails, out stays null and the callers treat the signature as not verified.
  if (ctx && EVP_PKEY_fromdata_init(ctx) > 0) EVP_PKEY_fromdata(ctx, &out, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  return PkeyPtr(out);
}

// Runs one verification of data under the digest md. For SM2 a separate key context carries the
// user ID, because that ID is hashed ahead of the data; it must be attached before
// EVP_DigestVerifyInit.
bool VerifyOnce(EVP_PKEY* key, bool sm2, const EVP_MD* md, std::string_view data, std::string_view signature) {
  EVP_MD_CTX* mctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* own = nullptr;  // the SM2 context carrying the user ID; the digest context does not free it
  bool ready = mctx != nullptr;
  if (ready && sm2) {
    own = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    ready = own && EVP_PKEY_CTX_set1_id(own, kSm2DefaultId.data(), kSm2DefaultId.size()) > 0;
    if (ready) EVP_MD_CTX_set_pkey_ctx(mctx, own);
  }
  ready = ready && EVP_DigestVerifyInit(mctx, nullptr, md, nullptr, key) > 0;
  // EVP_DigestVerify gives 1 for a match, 0 for a mismatch and possibly a negative value for other
  // errors, so the result is compared with 1.
  const bool ok =
      ready && EVP_DigestVerify(mctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(mctx);
  EVP_PKEY_CTX_free(own);
  ERR_clear_error();
  return ok;
}

// r||s as two equal halves, turned into the DER SEQUENCE of two INTEGERs a verifier expects.
std::optional<std::string> RawToDer(std::string_view raw) {
  // With 64 bytes, r is the first 32 and s the last 32. An odd length cannot be split evenly and
  // is refused.
  if (raw.empty() || raw.size() % 2 || raw.size() > 264) return std::nullopt;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  const int half = int(raw.size() / 2);
  BIGNUM* r = BN_bin2bn(bytes, half, nullptr);
  BIGNUM* s = BN_bin2bn(bytes + half, half, nullptr);
  std::optional<std::string> out;
  // On success the ECDSA_SIG owns both numbers; clearing the pointers keeps the BN_free calls
  // below from freeing them a second time.
  if (sig && r && s && ECDSA_SIG_set0(sig, r, s)) {
    r = s = nullptr;
    unsigned char* der = nullptr;
    const int len = i2d_ECDSA_SIG(sig, &der);
    if (len > 0) out = std::string(reinterpret_cast<char*>(der), size_t(len));
    OPENSSL_free(der);
  }
  BN_free(r);
  BN_free(s);
  ECDSA_SIG_free(sig);
  return out;
}

// Takes the first entry of the given kind as UTF-8; a missing entry or a failed conversion gives
// an empty string.
std::string EntryText(X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return {};
  unsigned char* utf8 = nullptr;
  const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  std::string out = len > 0 ? std::string(reinterpret_cast<char*>(utf8), size_t(len)) : std::string();
  OPENSSL_free(utf8);
  return out;
}

std::string NameText(X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  // Dropping ASN1_STRFLGS_ESC_MSB leaves Chinese and other non-ASCII names as readable UTF-8
  // instead of escaped bytes.
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  std::string out = len > 0 ? std::string(data, size_t(len)) : std::string();
  BIO_free(bio);
  return out;
}

// Reads exactly count digits and moves at past them, or returns -1 at the first character that is
// not a digit. The text "08'" with a count of 2 gives 8.
int Digits(std::string_view text, size_t& at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i, ++at) {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

}  // namespace

// Accepts a digest name or a dotted OID, whatever the letter case. "SHA-256" loses its hyphen and
// is looked up as "sha256"; text that is no known name is then tried as a numeric OID. Null means
// the method is unknown. The returned digest belongs to OpenSSL and must not be freed.
const EVP_MD* DigestForMethod(std::string_view method) {
  const std::string name = Lower(Trim(method));
  if (name.empty() || name.size() > 64) return nullptr;
  // The SM3 OID with the ".1" of "no key" that some producers append.
  if (name == "1.2.156.10197.1.401" || name == "1.2.156.10197.1.401.1" || name == "sm3") return EVP_sm3();
  std::string plain;
  for (char c : name) {
    if (c != '-' && c != '_') plain += c;
  }
  if (const EVP_MD* md = EVP_get_digestbyname(plain.c_str())) return md;
  ASN1_OBJECT* oid = OBJ_txt2obj(name.c_str(), 1);
  const EVP_MD* md = oid ? EVP_get_digestbyobj(oid) : nullptr;
  ASN1_OBJECT_free(oid);
  ERR_clear_error();
  return md;
}

std::string DigestName(const EVP_MD* md) {
  if (!md) return {};
  std::string name = OBJ_nid2sn(EVP_MD_get_type(md));
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Feeds the pieces in order as one stream, so two byte ranges of a PDF give the digest of their
// joined bytes without copying them together. The result is raw bytes, not hex.
std::optional<std::string> DigestOf(const EVP_MD* md, const std::vector<std::string_view>& pieces) {
  if (!md) return std::nullopt;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) > 0;
  for (std::string_view piece : pieces) ok = ok && EVP_DigestUpdate(ctx, piece.data(), piece.size()) > 0;
  ok = ok && EVP_DigestFinal_ex(ctx, out, &len) > 0;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return std::string(reinterpret_cast<char*>(out), len);
}

const EVP_MD* DigestOfSignatureAlgorithm(const ASN1_OBJECT* algorithm) {
  int mdNid = NID_undef, keyNid = NID_undef;
  if (!algorithm || !OBJ_find_sigid_algs(OBJ_obj2nid(algorithm), &mdNid, &keyNid)) return nullptr;
  return EVP_get_digestbynid(mdNid);
}

std::string ObjectText(const ASN1_OBJECT* object) {
  if (!object) return {};
  const int nid = OBJ_obj2nid(object);
  if (nid != NID_undef) return OBJ_nid2sn(nid);
  char text[128];
  const int len = OBJ_obj2txt(text, sizeof text, object, 1);
  // OBJ_obj2txt returns the full length even when it cut the text, so an OID that did not fit
  // becomes empty instead of a shortened one.
  return len > 0 && size_t(len) < sizeof text ? std::string(text, size_t(len)) : std::string();
}

X509Ptr CertificateFromDer(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, long(der.size())));
  ERR_clear_error();
  return cert;
}

std::string TimeText(const ASN1_TIME* time) {
  if (!time) return {};
  if (auto t = TimeValue(time)) return IsoTime(*t);
  return std::string(BytesOf(time));
}

std::optional<time_t> TimeValue(const ASN1_TIME* time) {
  if (!time) return std::nullopt;
  struct tm tm {};
  if (ASN1_TIME_to_tm(time, &tm) != 1) {
    ERR_clear_error();
    // A GeneralizedTime without its "Z", as some producers write it, read as UTC.
    return ParseLooseTime(BytesOf(time));
  }
  // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
  return timegm(&tm);
}

// Reads forms such as "2024-01-31 09:30:00" or "D:20240131093000+08'00'". The date is required,
// and missing time fields count as zero. Fields need their full width, so "2024-1-5" is refused.
std::optional<time_t> ParseLooseTime(std::string_view text) {
  size_t at = text.rfind("D:", 0) == 0 ? 2 : 0;
  int fields[6] = {0, 1, 1, 0, 0, 0};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    while (at < text.size() && (text[at] == '-' || text[at] == ' ' || text[at] == ':' || text[at] == 'T')) ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
      if (i < 3) return std::nullopt;
      break;
    }
    const int value = Digits(text, at, widths[i]);
    if (value < 0) return std::nullopt;
    fields[i] = value;
  }
  // A second of 60 allows for a leap second; years before 1970 are refused.
  if (fields[0] < 1970 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 ||
      fields[4] > 59 || fields[5] > 60)
    return std::nullopt;
  struct tm tm {};
  tm.tm_year = fields[0] - 1900;
  tm.tm_mon = fields[1] - 1;
  tm.tm_mday = fields[2];
  tm.tm_hour = fields[3];
  tm.tm_min = fields[4];
  tm.tm_sec = fields[5];
  time_t t = timegm(&tm);
  // A PDF date's offset from UTC: "+08'00'".
  while (at < text.size() && (text[at] == '.' || std::isdigit(static_cast<unsigned char>(text[at])))) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '+' ? 1 : -1;
    ++at;
    const int hours = Digits(text, at, 2);
    if (at < text.size() && (text[at] == '\'' || text[at] == ':')) ++at;
    int minutes = Digits(text, at, 2);
    if (minutes < 0) minutes = 0;
    // Local time ahead of UTC has to be moved back: 09:30:00 with +08'00' loses 28800 seconds and
    // becomes 01:30:00. An offset whose hours cannot be read leaves the time as UTC.
    if (hours >= 0 && hours < 24 && minutes < 60) t -= sign * (hours * 3600 + minutes * 60);
  }
  return t;
}

std::string IsoTime(time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

CertificateSummary Summarize(X509* cert) {
  CertificateSummary out;
  if (!cert) return out;
  out.subject = NameText(X509_get_subject_name(cert));
  out.commonName = EntryText(X509_get_subject_name(cert), NID_commonName);
  out.organization = EntryText(X509_get_subject_name(cert), NID_organizationName);
  out.issuer = NameText(X509_get_issuer_name(cert));
  out.notBefore = TimeText(X509_get0_notBefore(cert));
  out.notAfter = TimeText(X509_get0_notAfter(cert));
  if (BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr)) {
    if (char* hex = BN_bn2hex(serial)) {
      out.serial = hex;
      OPENSSL_free(hex);
    }
    BN_free(serial);
  }
  ERR_clear_error();
  return out;
}

std::string CertificateAtSigning(X509* cert, std::optional<time_t> signingTime) {
  if (!cert || !signingTime) return {};
  const ASN1_TIME* notBefore = X509_get0_notBefore(cert);
  const ASN1_TIME* notAfter = X509_get0_notAfter(cert);
  std::string out;
  // The bounds are inclusive: a signing time equal to notBefore or notAfter lies within the
  // validity period.
  if (ASN1_TIME_cmp_time_t(notBefore, *signingTime) > 0)
    out = "签名时证书尚未生效";
  else if (ASN1_TIME_cmp_time_t(notAfter, *signingTime) < 0)
    out = "签名时证书已过期";
  else
    out = "签名时证书在有效期内";
  // This compares with the present and not the signing time, so the same file can gain the note on
  // a later run.
  if (ASN1_TIME_cmp_time_t(notAfter, std::time(nullptr)) < 0) out += "（证书现已过期）";
  ERR_clear_error();
  return out;
}

// Tries the signature as given and then, for EC and SM2 keys, as raw r||s converted to DER, so
// either encoding is accepted. RSA gets the first try alone. A null certificate or digest, or an
// empty signature, gives false.
bool VerifyWithCertificate(X509* cert, const EVP_MD* md, std::string_view data, std::string_view signature) {
  if (!cert || !md || signature.empty()) return false;
  EVP_PKEY* key = X509_get0_pubkey(cert);
  if (!key) {
    ERR_clear_error();
    return false;
  }
  // Owns the rebuilt key while the plain pointer key refers to it, so it must live until the last
  // VerifyOnce.
  PkeyPtr rebuilt;
  bool sm2 = EVP_PKEY_is_a(key, "SM2");
  const bool ec = sm2 || EVP_PKEY_is_a(key, "EC");
  if (!sm2 && ec && IsSm2Group(key)) {
    rebuilt = Sm2KeyOf(key);
    if (!rebuilt) return false;
    key = rebuilt.get();
    sm2 = true;
  }
  if (VerifyOnce(key, sm2, md, data, signature)) return true;
  if (!ec) return false;
  const auto der = RawToDer(signature);
  return der && VerifyOnce(key, sm2, md, data, *der);
}

// Verifies a digest that was already computed, with no hashing here. For SM2 this also means the
// user ID is not mixed in, which sets it apart from VerifyWithCertificate on the same key.
bool VerifyDigestWithCertificate(X509* cert, std::string_view digest, std::string_view signature) {
  EVP_PKEY* key = cert ? X509_get0_pubkey(cert) : nullptr;
  if (!key || digest.empty() || signature.empty()) {
    ERR_clear_error();
    return false;
  }
  PkeyPtr rebuilt;
  if (!EVP_PKEY_is_a(key, "SM2") && EVP_PKEY_is_a(key, "EC") && IsSm2Group(key)) {
    rebuilt = Sm2KeyOf(key);
    if (!rebuilt) return false;
    key = rebuilt.get();
  }
  auto verify = [&](std::string_view value) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    const bool ok = ctx && EVP_PKEY_verify_init(ctx) > 0 &&
                    EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(value.data()), value.size(),
                                    reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    return ok;
  };
  if (verify(signature)) return true;
  const auto der = RawToDer(signature);
  return der && verify(*der);
}

// Returns the child at index, counted from 0, with its tag and length bytes, as a view that is
// valid while der's bytes live. In 30 06 02 01 05 02 01 07, index 1 gives 02 01 07. An index past
// the last child gives nullopt.
std::optional<std::string_view> ChildElement(std::string_view der, int index) {
  const auto* start = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* p = start;
  long length = 0;
  int tag = 0, cls = 0;
  int flags = ASN1_get_object(&p, &length, &tag, &cls, long(der.size()));
  // ASN1_get_object sets 0x80 on an error, including a length that runs past the input, and
  // returns 0x21 for an indefinite length, where the end is not known up front.
  if ((flags & 0x80) || !(flags & V_ASN1_CONSTRUCTED) || flags == 0x21) {
    ERR_clear_error();
    return std::nullopt;
  }
  const unsigned char* end = p + length;
  for (int i = 0; p < end; ++i) {
    const unsigned char* element = p;
    flags = ASN1_get_object(&p, &length, &tag, &cls, long(end - p));
    if ((flags & 0x80) || flags == 0x21) {
      ERR_clear_error();
      return std::nullopt;
    }
    p += length;
    if (i == index) return std::string_view(reinterpret_cast<const char*>(element), size_t(p - element));
  }
  return std::nullopt;
}

// A view, not a copy: it is valid until the ASN.1 string is freed or changed.
std::string_view BytesOf(const ASN1_STRING* s) {
  if (!s) return {};
  return std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), size_t(ASN1_STRING_length(s)));
}

}  // namespace quillet::sigcrypto

namespace quillet::sigcrypto {

// Takes a signature algorithm's name or dotted OID and gives the digest it includes:
// "ecdsa-with-SHA256" leads to SHA-256. Unknown text gives null, for which the seal checks fall
// back to SM3.
const EVP_MD* DigestOfSignatureAlgorithmText(const std::string& algorithm) {
  if (algorithm.empty() || algorithm.size() > 128) return nullptr;
  ASN1_OBJECT* oid = OBJ_txt2obj(algorithm.c_str(), 0);
  const EVP_MD* md = DigestOfSignatureAlgorithm(oid);
  ASN1_OBJECT_free(oid);
  ERR_clear_error();
  return md;
}

// Applies the certificate's public key to the signature, strips the PKCS#1 padding and parses the
// rest as a structure naming the digest algorithm and holding the digest. The caller still has to
// compare that digest with the content's; a result alone says nothing about the content.
std::optional<RecoveredDigest> RecoverRsaDigest(X509* cert, std::string_view signature) {
  EVP_PKEY* key = cert ? X509_get0_pubkey(cert) : nullptr;
  if (!key || !EVP_PKEY_is_a(key, "RSA") || signature.empty()) {
    ERR_clear_error();
    return std::nullopt;
  }
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  std::string opened(size_t(EVP_PKEY_get_size(key)) + 16, '\0');
  // Goes in as the buffer's capacity and comes out as the count of recovered bytes.
  size_t len = opened.size();
  const bool ok =
      ctx && EVP_PKEY_verify_recover_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
      EVP_PKEY_verify_recover(ctx, reinterpret_cast<unsigned char*>(opened.data()), &len,
                              reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    ERR_clear_error();
    return std::nullopt;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(opened.data());
  X509_SIG* info = d2i_X509_SIG(nullptr, &p, long(len));
  std::optional<RecoveredDigest> out;
  if (info) {
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(info, &algorithm, &digest);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    // The digest is borrowed from info, so it is copied before X509_SIG_free. An algorithm OpenSSL
    // does not know gives no result.
    if (const EVP_MD* md = EVP_get_digestbyobj(oid)) out = RecoveredDigest{md, std::string(BytesOf(digest))};
    X509_SIG_free(info);
  }
  ERR_clear_error();
  return out;
}

}  // namespace quillet::sigcrypto
