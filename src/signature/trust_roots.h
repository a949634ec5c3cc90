#pragma once
// TrustRoots: the root certificates the user trusts, read from certificate files (PEM, one or more
// certificates each, or DER) in `<config folder>/trusted-roots/`. No folder, or no certificate in it, is
// the normal case and says so; it is no failure. Immutable once loaded; safe to share between threads.
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "signature/signature_report.h"

namespace quillet {

class TrustRoots {
 public:
  static constexpr size_t kMaxFiles = 256;
  static constexpr size_t kMaxFileBytes = 1024 * 1024;

  TrustRoots();  // none
  // $QUILLET_CONFIG_DIR/trusted-roots (see ConfigDir).
  static TrustRoots LoadFromConfig();
  static TrustRoots LoadFrom(const std::string& folder);

  size_t count() const { return count_; }

  // Whether the certificate (DER) leads to one of the roots, taking `intermediates` (DER) as the way
  // there. Times are not judged here: a certificate expired since signing still chains (the report tells
  // its validity at the signing time apart). `reason` gets the user's words.
  TrustState Check(std::string_view certDer, const std::vector<std::string>& intermediates, std::string& reason) const;

 private:
  std::shared_ptr<X509_STORE> store_;
  size_t count_ = 0;
};

}  // namespace quillet
