#pragma once
// Signed files made in code for the signature check's tests, fuzz seeds and bench: SM2 keys and
// certificates made with OpenSSL, OFD packages signed with an electronic seal signature of the later
// (version 4) or earlier (version 1) form or with a CMS SignedData, and PDFs signed with a detached CMS
// value or the older PKCS#1 form.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ofd_fixtures.h"

namespace quillet::fixtures {

struct KeyAndCert {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> cert;
  std::string CertDer() const;
  std::string CertPem() const;
};

// An SM2 key with a certificate valid from 2020 to notAfter: self-signed when issuer is null (then a CA),
// else issued by it.
KeyAndCert MakeSm2Cert(const std::string& commonName, const KeyAndCert* issuer = nullptr,
                       const char* notAfter = "20400101000000Z");
KeyAndCert MakeRsaCert(const std::string& commonName);

// The keys a signed fixture uses: a root, a signer it issued, a seal maker (self-signed), an unrelated
// signer (self-signed), and a signer the root issued whose certificate expired after the signing time.
struct SigningKeys {
  KeyAndCert root;
  KeyAndCert signer;
  KeyAndCert maker;
  KeyAndCert other;
  KeyAndCert expired;
};
const SigningKeys& TestKeys();  // made once per process

// An SM2 signature (default user ID, SM3) of data, DER.
std::string Sm2Sign(EVP_PKEY* key, const std::string& data);

enum class OfdSignatureForm { kSesV4, kSesV1, kCms };

struct SignOptions {
  OfdSignatureForm form = OfdSignatureForm::kSesV4;
  // The references' digest (SM3, SHA-256, SHA-1 or MD5 by OID or name); empty: no CheckMethod, SM3.
  std::string checkMethod = "1.2.156.10197.1.401";
  const KeyAndCert* signer = nullptr;       // who signs (TestKeys().signer when null)
  const KeyAndCert* certInValue = nullptr;  // the certificate written in the value (the signer's when null)
  std::string dataHashOf;  // when not empty, the value states the digest of this instead of Signature.xml
};

// An OFD package's parts, its signature part and the value; tests change any of them before zipping.
struct SignedOfd {
  std::vector<std::pair<std::string, std::string>> parts;  // the signed parts, by archive name
  std::string signatureXml;                                // Doc_0/Signs/Sign_0/Signature.xml
  std::string value;                                       // Doc_0/Signs/Sign_0/SignedValue.dat
  std::vector<std::pair<std::string, std::string>> added;  // parts added after signing
  std::string listType = "Seal";                           // the signature's Type in Signatures.xml
  int listed = 1;                                          // how many times Signatures.xml lists it
  std::string Zip() const;
  std::string& Part(const std::string& name);
  // Signature.xml written anew with the references' values taken from the parts as they are now.
  void RecomputeReferences(const std::string& checkMethod = "1.2.156.10197.1.401");
};

SignedOfd MakeSignedOfd(const SignOptions& options = {});
// The parts of a package whose OFD.xml names Doc_0/Signs/Signatures.xml, signed as MakeSignedOfd signs.
SignedOfd SignOfdParts(std::vector<std::pair<std::string, std::string>> parts, const SignOptions& options = {});
// An invoice package (ofd_fixtures' parts) whose signature parts are replaced by a real signature.
SignedOfd SignInvoice(InvoiceParts parts, const SignOptions& options = {});
// A small package with no signature at all.
std::string MakeUnsignedOfd();

// A one-page PDF whose signature field holds a detached CMS value (RSA, SHA-256) over its byte ranges,
// or the older PKCS#1 form (RSA, SHA-1, /Cert).
std::string MakeSignedPdf(bool pkcs1 = false);
// The PDF with an incremental update appended after the signed bytes (a changed page box).
std::string AppendIncrementalUpdate(const std::string& pdf);

}  // namespace quillet::fixtures
