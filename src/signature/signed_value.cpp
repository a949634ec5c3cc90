/*
 * Decodes two kinds of signature value into plain copies, and for the CMS kind also verifies it.
 * Seal signatures are parsed with an ASN.1 template for the field values, while the exact signed
 * bytes are cut from the input with ChildElement, because a re-encoding could differ from what was
 * signed. They are only decoded here: signedBytes, signature and the seal's signedCandidates are
 * left for the caller to verify. CheckCmsSignature finds the first signer's certificate, then
 * checks digest and signature against the content. OpenSSL's error queue is cleared after
 * decoding, so a failed parse does not show up in a later call.
 */
#include "signature/signed_value.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <memory>

#include "ofd/seal_asn1.h"
#include "signature/signature_crypto.h"

namespace quillet {
namespace {

using sigcrypto::BytesOf;
using sigcrypto::ChildElement;

// Turns an OpenSSL free function into a stateless unique_ptr deleter, so every early return in the
// decoders releases the parsed structure.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};

// Copies the bytes, so the result outlives the decoded structure they came from.
std::string Text(const ASN1_STRING* s) { return std::string(BytesOf(s)); }

// Gives -1 for an absent integer, the same value ASN1_INTEGER_get returns for one that does not
// fit a long.
long IntegerOf(const ASN1_INTEGER* value) {
  const long v = value ? ASN1_INTEGER_get(value) : -1;
  ERR_clear_error();
  return v;
}

// The seal's signed bytes as the file holds them: the seal element's first child, and the certificate and
// algorithm elements (children `cert` and `alg` of `signInfo`).
void AddCandidates(std::string_view sealElement, std::string_view signInfo, int cert, int alg, SesSeal& seal) {
  const auto info = ChildElement(sealElement, 0);
  if (!info) return;
  // Added before the certificate and algorithm are looked up, so a seal lacking either still has
  // this one candidate.
  seal.signedCandidates.emplace_back(*info);
  const auto certElement = ChildElement(signInfo, cert);
  const auto algElement = ChildElement(signInfo, alg);
  if (!certElement || !algElement) return;
  std::string joined = std::string(*info) + std::string(*certElement) + std::string(*algElement);
  seal.signedCandidates.push_back(joined);
  // The same three under a SEQUENCE header.
  std::string header = "\x30";
  const size_t n = joined.size();
  // DER writes a length below 128 as one byte; a longer one is a count byte with the top bit set,
  // then the length, high byte first. For n = 300 the loop puts 2C, then 01 in front of it, so the
  // header is 30 82 01 2C.
  if (n < 0x80) {
    header += char(n);
  } else {
    std::string len;
    for (size_t v = n; v; v >>= 8) len.insert(len.begin(), char(v & 0xff));
    header += char(0x80 | len.size());
    header += len;
  }
  seal.signedCandidates.push_back(header + joined);
}

std::optional<SesSignature> DecodeV4(std::string_view der) {
  // d2i advances the pointer it is given, so it gets this separate one and `der` stays usable for
  // ChildElement.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<SES_SignatureV4, Freer<SES_SignatureV4, SES_SignatureV4_free>> value(
      d2i_SES_SignatureV4(nullptr, &p, long(der.size())));
  ERR_clear_error();
  if (!value) return std::nullopt;
  const TBS_SignV4* tbs = value->toSign;
  SesSignature out;
  out.version = int(IntegerOf(tbs->version));
  // The first child of the outer element is the signed part, header included. If it cannot be cut
  // out, the whole decode fails even though the template parsed, since nothing could be verified
  // without these bytes.
  const auto signedElement = ChildElement(der, 0);
  if (!signedElement) return std::nullopt;
  out.signedBytes = std::string(*signedElement);
  out.signerCert = Text(value->cert);
  out.algorithm = sigcrypto::ObjectText(value->signatureAlgID);
  out.signature = Text(value->signature);
  out.dataHash = Text(tbs->dataHash);
  out.time = sigcrypto::TimeText(tbs->timeInfo);
  out.timeValue = sigcrypto::TimeValue(tbs->timeInfo);
  out.propertyInfo = Text(tbs->propertyInfo);
  const SESealV4* seal = tbs->eseal;
  out.seal.name = Text(seal->eSealInfo->property->name);
  out.seal.id = Text(seal->eSealInfo->esID);
  out.seal.makerCert = Text(seal->cert);
  out.seal.algorithm = sigcrypto::ObjectText(seal->signAlgID);
  out.seal.signature = Text(seal->signedValue);
  // The seal is the second child of the signed part, after the version. In this form the
  // certificate and algorithm are direct children 1 and 2 of the seal, so the seal element is
  // passed in both roles.
  if (const auto sealElement = ChildElement(*signedElement, 1))
    AddCandidates(*sealElement, *sealElement, 1, 2, out.seal);
  return out;
}

std::optional<SesSignature> DecodeV1(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<SES_SignatureV1, Freer<SES_SignatureV1, SES_SignatureV1_free>> value(
      d2i_SES_SignatureV1(nullptr, &p, long(der.size())));
  ERR_clear_error();
  if (!value) return std::nullopt;
  const TBS_SignV1* tbs = value->toSign;
  SesSignature out;
  out.version = int(IntegerOf(tbs->version));
  const auto signedElement = ChildElement(der, 0);
  if (!signedElement) return std::nullopt;
  out.signedBytes = std::string(*signedElement);
  out.signerCert = Text(tbs->cert);
  out.algorithm = sigcrypto::ObjectText(tbs->signatureAlgorithm);
  out.signature = Text(value->signature);
  out.dataHash = Text(tbs->dataHash);
  // The time is a BIT STRING of text in this form, or a time where a producer chose one.
  const ASN1_TYPE* time = tbs->timeInfo;
  if (time && (time->type == V_ASN1_UTCTIME || time->type == V_ASN1_GENERALIZEDTIME)) {
    // Both time types are the same ASN1_STRING structure, which carries its own type, so this
    // union member serves for UTCTIME as well.
    out.time = sigcrypto::TimeText(time->value.generalizedtime);
    out.timeValue = sigcrypto::TimeValue(time->value.generalizedtime);
  } else if (time && time->type == V_ASN1_BIT_STRING) {
    out.time = Text(time->value.bit_string);
    out.timeValue = sigcrypto::ParseLooseTime(out.time);
  }
  out.propertyInfo = Text(tbs->propertyInfo);
  const SESealV1* seal = tbs->eseal;
  out.seal.name = Text(seal->esealInfo->property->name);
  out.seal.id = Text(seal->esealInfo->esID);
  out.seal.makerCert = Text(seal->signInfo->cert);
  out.seal.algorithm = sigcrypto::ObjectText(seal->signInfo->signatureAlgorithm);
  out.seal.signature = Text(seal->signInfo->signData);
  if (const auto sealElement = ChildElement(*signedElement, 1)) {
    // Here the certificate and algorithm sit one level deeper than in DecodeV4, as children 0 and
    // 1 of the seal's second element.
    if (const auto signInfo = ChildElement(*sealElement, 1)) AddCandidates(*sealElement, *signInfo, 0, 1, out.seal);
  }
  return out;
}

bool IsSignedDataType(const ASN1_OBJECT* type) {
  if (OBJ_obj2nid(type) == NID_pkcs7_signed) return true;
  // ObjectText gives the dotted form for an OID OpenSSL has no short name for, hence the text
  // comparison.
  return sigcrypto::ObjectText(type) == "1.2.156.10197.6.1.4.2.2";
}

std::string CertDer(X509* cert) {
  unsigned char* der = nullptr;
  // With a null output pointer i2d_X509 allocates the buffer itself, so it has to be released with
  // OPENSSL_free. On failure the pointer stays null, which OPENSSL_free accepts.
  const int len = i2d_X509(cert, &der);
  std::string out = len > 0 ? std::string(reinterpret_cast<char*>(der), size_t(len)) : std::string();
  OPENSSL_free(der);
  return out;
}

}  // namespace

std::optional<SesSignature> DecodeSesSignature(std::string_view der) {
  if (der.empty() || der.size() > kMaxSignedValueBytes) return std::nullopt;
  // The version sits first in the signed part: 4 is the later form, anything else the earlier.
  if (auto v4 = DecodeV4(der)) return v4;
  // Reached when the bytes do not parse as the V4 structure. The choice rests on which template
  // fits; the version number is only copied into the result.
  return DecodeV1(der);
}

CmsCheck CheckCmsSignature(std::string_view der, const std::vector<std::string_view>& content) {
  CmsCheck out;
  if (der.empty() || der.size() > kMaxSignedValueBytes) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<SignedContentInfo, Freer<SignedContentInfo, SignedContentInfo_free>> info(
      d2i_SignedContentInfo(nullptr, &p, long(der.size())));
  ERR_clear_error();
  if (!info || !IsSignedDataType(info->contentType) || !info->signedData) return out;
  PKCS7_SIGNED* data = info->signedData;
  // The count of a null stack is -1, so this also covers a missing signer list.
  if (sk_PKCS7_SIGNER_INFO_num(data->signer_info) < 1) return out;
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(data->signer_info, 0);
  X509* cert = nullptr;
  if (signer->issuer_and_serial)
    cert = X509_find_by_issuer_and_serial(data->cert, signer->issuer_and_serial->issuer,
                                          signer->issuer_and_serial->serial);
  // Falls back to the first certificate carried when none matches the signer's issuer and serial.
  // `cert` is borrowed from `info` and must not be freed here.
  if (!cert && sk_X509_num(data->cert) > 0) cert = sk_X509_value(data->cert, 0);
  if (!cert) return out;
  out.decoded = true;
  out.signerCert = CertDer(cert);
  for (int i = 0; i < sk_X509_num(data->cert) && i < 16; ++i) {
    if (sk_X509_value(data->cert, i) != cert) out.otherCerts.push_back(CertDer(sk_X509_value(data->cert, i)));
  }
  const EVP_MD* md = signer->digest_alg ? EVP_get_digestbyobj(signer->digest_alg->algorithm) : nullptr;
  // An unknown digest is reported by its OID text.
  out.digestMethod = md ? sigcrypto::DigestName(md) : sigcrypto::ObjectText(signer->digest_alg->algorithm);
  out.signatureMethod = signer->digest_enc_alg ? sigcrypto::ObjectText(signer->digest_enc_alg->algorithm) : "";
  const std::string_view signature = BytesOf(signer->enc_digest);
  const auto digest = sigcrypto::DigestOf(md, content);
  // Decides what the signature covers: the attributes when there are some, otherwise the content
  // itself.
  out.hasSignedAttributes = sk_X509_ATTRIBUTE_num(signer->auth_attr) > 0;
  if (out.hasSignedAttributes) {
    if (ASN1_TYPE* time = PKCS7_get_signed_attribute(signer, NID_pkcs9_signingTime);
        time && (time->type == V_ASN1_UTCTIME || time->type == V_ASN1_GENERALIZEDTIME)) {
      out.signingTime = sigcrypto::TimeText(time->value.utctime);
      out.signingTimeValue = sigcrypto::TimeValue(time->value.utctime);
    }
    const ASN1_OCTET_STRING* stated = PKCS7_digest_from_attributes(signer->auth_attr);
    // The signature covers only the attributes, so this comparison is what ties them to the
    // content. A caller needs both digestMatches and signatureValid.
    out.digestMatches = digest && stated && BytesOf(stated) == *digest;
    // The attributes are signed as a SET in DER, not under the [0] they are written with.
    unsigned char* attrs = nullptr;
    // PKCS7_ATTR_VERIFY keeps the attributes in the order received, so a producer that did not
    // sort them can still verify.
    const int len =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &attrs, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    if (len > 0)
      out.signatureValid = sigcrypto::VerifyWithCertificate(
          cert, md, std::string_view(reinterpret_cast<char*>(attrs), size_t(len)), signature);
    OPENSSL_free(attrs);
  } else {
    // VerifyWithCertificate takes one contiguous message, so the pieces are joined, at the cost of
    // a full copy of the content.
    std::string whole;
    for (std::string_view piece : content) whole += piece;
    out.signatureValid = sigcrypto::VerifyWithCertificate(cert, md, whole, signature);
    // Without attributes the digest is inside the signature: one check answers both.
    out.digestMatches = out.signatureValid;
  }
  ERR_clear_error();
  return out;
}

}  // namespace quillet
