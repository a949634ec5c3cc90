#pragma once
// Private to src/signature: digests, certificates and signature values over OpenSSL 3, and the raw
// elements of a DER structure (the bytes a signature was made over are taken as the file holds them, never
// re-encoded). Every function takes bytes from outside and fails with an empty result, never a crash.
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signature/signature_report.h"

namespace quillet::sigcrypto {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The SM2 user ID producers sign with when they name none.
inline constexpr std::string_view kSm2DefaultId = "1234567812345678";

// A digest named by its OID or its name ("1.2.156.10197.1.401", "sm3", "SHA-256", "sha1", "md5", ...);
// nullptr when OpenSSL knows no such digest.
const EVP_MD* DigestForMethod(std::string_view method);
// "SM3", "SHA256", ...
std::string DigestName(const EVP_MD* md);
std::optional<std::string> DigestOf(const EVP_MD* md, const std::vector<std::string_view>& pieces);
// The digest a signature algorithm names ("SM2-with-SM3" gives SM3), nullptr when it names none.
const EVP_MD* DigestOfSignatureAlgorithm(const ASN1_OBJECT* algorithm);
// The OID's short name when OpenSSL has one, else its dotted form.
std::string ObjectText(const ASN1_OBJECT* object);

X509Ptr CertificateFromDer(std::string_view der);
CertificateSummary Summarize(X509* cert);
// "2019-10-11T00:00:00Z"; the time's own text when it does not read as a time.
std::string TimeText(const ASN1_TIME* time);
std::optional<time_t> TimeValue(const ASN1_TIME* time);
// A time written as text by a producer: "20201116063601.779Z", "2020-01-25 15:31:56",
// "D:20190101120000+08'00'". Seconds since the epoch, nullopt when it holds no date.
std::optional<time_t> ParseLooseTime(std::string_view text);
std::string IsoTime(time_t t);
// How the certificate stood at the signing time (valid, expired, not yet valid), in the user's words.
std::string CertificateAtSigning(X509* cert, std::optional<time_t> signingTime);

// Whether `signature` is a valid signature of `data` by the certificate's key with the digest: SM2 (with
// the default user ID), RSA PKCS#1 v1.5 or ECDSA. An SM2 or ECDSA value written as raw r||s is accepted too.
bool VerifyWithCertificate(X509* cert, const EVP_MD* md, std::string_view data, std::string_view signature);

// Whether `signature` signs `digest` itself with the certificate's key, taken as the value to sign (no
// digest of it, no SM2 user-ID prefix): how some producers of the earlier seal signature sign dataHash.
bool VerifyDigestWithCertificate(X509* cert, std::string_view digest, std::string_view signature);

// The complete element (header and content) at `index` inside the constructed element `der` begins
// with; nullopt when the bytes do not hold one (indefinite lengths are refused).
std::optional<std::string_view> ChildElement(std::string_view der, int index);
std::string_view BytesOf(const ASN1_STRING* s);

}  // namespace quillet::sigcrypto

namespace quillet::sigcrypto {

// The digest a signature algorithm named by text (short name or dotted OID) uses; nullptr when none.
const EVP_MD* DigestOfSignatureAlgorithmText(const std::string& algorithm);

// An RSA PKCS#1 v1.5 signature opened with the certificate's key: the digest algorithm and digest it
// holds. nullopt when the key is no RSA key or the value does not open.
struct RecoveredDigest {
  const EVP_MD* md = nullptr;
  std::string digest;
};
std::optional<RecoveredDigest> RecoverRsaDigest(X509* cert, std::string_view signature);

}  // namespace quillet::sigcrypto
