/*
 * Loads the certificates in a folder into an OpenSSL store and tells whether a signer's
 * certificate chains to one of them. Loading skips what it cannot read, so a bad file does not
 * stop the rest. Check builds a fresh verification context per call and gives its answer as a
 * state plus a reason text for the user.
 */
#include "signature/trust_roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <filesystem>

#include "common/app_paths.h"
#include "common/files.h"
#include "signature/signature_crypto.h"

namespace quillet {
namespace {

// OpenSSL checks an SM2 signature on a certificate with the user ID the certificate carries; producers
// sign certificates with the default one.
void SetSm2Id(X509* cert) {
  ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
  if (id && ASN1_OCTET_STRING_set(id, reinterpret_cast<const unsigned char*>(sigcrypto::kSm2DefaultId.data()),
                                  int(sigcrypto::kSm2DefaultId.size()))) {
    // On success the certificate takes ownership of `id`; only the failure branch frees it.
    X509_set0_distinguishing_id(cert, id);
  } else {
    ASN1_OCTET_STRING_free(id);
  }
}

// Every certificate a file holds: PEM blocks, else the whole file as one DER certificate.
std::vector<sigcrypto::X509Ptr> CertificatesIn(const std::string& bytes) {
  std::vector<sigcrypto::X509Ptr> out;
  BIO* bio = BIO_new_mem_buf(bytes.data(), int(bytes.size()));
  // Ends at the first read that yields no certificate, normally the end of the data, or at 64
  // certificates.
  while (bio && out.size() < 64) {
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (!cert) break;
    out.emplace_back(cert);
  }
  BIO_free(bio);
  ERR_clear_error();
  if (out.empty()) {
    if (auto cert = sigcrypto::CertificateFromDer(bytes)) out.push_back(std::move(cert));
  }
  return out;
}

}  // namespace

TrustRoots::TrustRoots() : store_(X509_STORE_new(), X509_STORE_free) {}

TrustRoots TrustRoots::LoadFromConfig() {
  const std::string config = ConfigDir();
  if (config.empty()) return TrustRoots();
  return LoadFrom(config + "/trusted-roots");
}

TrustRoots TrustRoots::LoadFrom(const std::string& folder) {
  TrustRoots roots;
  std::error_code error;
  std::vector<std::string> files;
  // The error_code overloads make a missing folder yield no files instead of throwing.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (files.size() >= kMaxFiles) break;
    files.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the load order repeatable.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    if (!IsRegularFile(file)) continue;
    const auto bytes = ReadFileBytes(file, kMaxFileBytes);
    if (!bytes || bytes->size() >= kMaxFileBytes) continue;
    for (auto& cert : CertificatesIn(*bytes)) {
      // The store takes its own reference, so `cert` may still free its own.
      if (roots.store_ && X509_STORE_add_cert(roots.store_.get(), cert.get())) ++roots.count_;
    }
  }
  ERR_clear_error();
  return roots;
}

TrustState TrustRoots::Check(std::string_view certDer, const std::vector<std::string>& intermediates,
                             std::string& reason) const {
  // Tested before the certificate is parsed, so without roots the answer is kNoRoots even for
  // unreadable bytes.
  if (count_ == 0) {
    reason = kReasonNoRoots;
    return TrustState::kNoRoots;
  }
  sigcrypto::X509Ptr leaf = sigcrypto::CertificateFromDer(certDer);
  if (!leaf) {
    reason = "证书无法解析";
    return TrustState::kDoesNotChain;
  }
  SetSm2Id(leaf.get());
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  for (const std::string& der : intermediates) {
    if (sk_X509_num(untrusted) >= 16) break;
    if (X509* cert = sigcrypto::CertificateFromDer(der).release()) {
      SetSm2Id(cert);
      // A failed push leaves the certificate owned here, as it was already released from its
      // X509Ptr.
      if (!sk_X509_push(untrusted, cert)) X509_free(cert);
    }
  }
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // These starting values stand if the context cannot be set up, giving kDoesNotChain.
  int verified = 0;
  int error = X509_V_ERR_UNSPECIFIED;
  if (ctx && X509_STORE_CTX_init(ctx, store_.get(), leaf.get(), untrusted)) {
    // Validity dates are ignored, so an expired certificate can still chain. Set after init, which
    // resets the context.
    X509_STORE_CTX_set_flags(ctx, X509_V_FLAG_NO_CHECK_TIME);
    verified = X509_verify_cert(ctx);
    error = X509_STORE_CTX_get_error(ctx);
  }
  // The context only borrows the leaf and the stack, so it goes first.
  X509_STORE_CTX_free(ctx);
  sk_X509_pop_free(untrusted, X509_free);
  ERR_clear_error();
  // X509_verify_cert can also return a negative value on error, so only 1 counts.
  if (verified == 1) {
    reason = "证书链到受信任的根证书";
    return TrustState::kChains;
  }
  reason = std::string("证书未链到受信任的根证书（") + X509_verify_cert_error_string(error) + "）";
  return TrustState::kDoesNotChain;
}

}  // namespace quillet
