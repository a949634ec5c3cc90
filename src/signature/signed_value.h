#pragma once
// The signature values a check reads, decoded with the OpenSSL ASN.1 templates of src/ofd/seal_asn1:
// an electronic seal signature (SES_Signature of version 4, or of the earlier form) and a CMS/PKCS#7
// SignedData (under its PKCS#7 type or the GM/T 0010 one). Every member is a copy; bytes from outside
// that do not decode give nullopt or decoded == false, never a crash.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// SignedValue files and PDF signature values beyond this are refused before decoding.
inline constexpr size_t kMaxSignedValueBytes = 16u * 1024 * 1024;

struct SesSeal {
  std::string name;       // the seal's own name (UTF-8)
  std::string id;         // esID
  std::string makerCert;  // DER of the certificate that signed the seal
  std::string algorithm;  // OID text of the maker's signature algorithm
  std::string signature;  // the maker's signature value
  // What the maker may have signed, as the file holds it: the seal information alone (what producers
  // write), then with the certificate and algorithm after it, then those three as one SEQUENCE.
  std::vector<std::string> signedCandidates;
};

struct SesSignature {
  int version = 0;          // 4 for the later form; 1 to 3 for the earlier
  std::string signedBytes;  // the TBS_Sign element
  std::string signerCert;   // DER
  std::string algorithm;    // OID text ("SM2-with-SM3", ...)
  std::string signature;
  std::string dataHash;  // the digest of the signed file (the Signature.xml) the signature states
  std::string time;      // the signing time as stated
  std::optional<time_t> timeValue;
  std::string propertyInfo;  // the name of the signed file, as stated
  SesSeal seal;
};

std::optional<SesSignature> DecodeSesSignature(std::string_view der);

struct CmsCheck {
  bool decoded = false;                 // a SignedData with a signer and its certificate
  std::string signerCert;               // DER
  std::vector<std::string> otherCerts;  // the rest the value carries, for building a chain
  std::string digestMethod;
  std::string signatureMethod;
  std::string signingTime;  // the signed signing-time attribute, when present
  std::optional<time_t> signingTimeValue;
  bool hasSignedAttributes = false;
  bool digestMatches = false;   // the signed message digest equals the content's
  bool signatureValid = false;  // the signer's key signed the signed attributes (or the content)
};

// Checks a detached SignedData over `content` (the pieces in order, as one message). The first signer only.
CmsCheck CheckCmsSignature(std::string_view der, const std::vector<std::string_view>& content);

}  // namespace quillet
