#pragma once
// Verifying the file on display: the whole file uploaded to /fp/extractcheck, which reads the invoice
// from it, verifies it and answers the new record's id. The worker's half of the main window's verify
// button; no Qt, any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "library/invoice_index.h"
#include "service/reply.h"

namespace quillet {

class ServiceClient;

inline constexpr long kExtractCheckTimeoutMs = 30000;
// The service takes bodies up to 8 MiB; base64 makes four bytes of three.
inline constexpr uint64_t kMaxOpenFileUploadBytes = 6 * 1024 * 1024;

struct OpenFileCheck {
  enum class Outcome {
    kUnreadable,  // empty or unreadable: nothing was sent
    kTooLarge,    // larger than the service takes: nothing was sent
    kAnswered,    // the service's answer (or no answer) is in `reply`
  };
  Outcome outcome = Outcome::kUnreadable;
  std::string digest;  // of the bytes sent
  Reply reply;
  // The verified record's invoice, fetched for the library so the file can be found by its data; unset
  // when the record could not be read.
  std::optional<ExtractedInvoice> invoice;
  // The new record's id when the service verified the file.
  std::optional<int64_t> RecordId() const;
};

OpenFileCheck CheckOpenFile(const ServiceClient& client, const std::string& extractCheckUrl, const std::string& token,
                            const std::string& path);

// Reads the new record's invoice (/fp/info) into check.invoice after a verification that succeeded;
// leaves it unset when there is none or the service does not answer.
void FetchCheckedInvoice(const ServiceClient& client, const std::string& infoUrl, const std::string& token,
                         OpenFileCheck& check);

// The library's load state after the answer: 1 verified, 2 anything else.
int LoadStateAfter(const OpenFileCheck& check);

// Records the answer in the library as a library job does (RecordInLibrary): the verified invoice's data,
// so the file is found by its number, seller or amount. Nothing for a file not sent. The uploading worker calls it, so
// an answer that arrives after its window went is kept too.
void RecordOpenFileCheck(const LocalStore& store, const OpenFileCheck& check);

}  // namespace quillet
