#pragma once
// The one road of a verification through the service: look the invoice up in the registry, compare,
// record the outcome together with the quota it uses, and answer. /fp/check, /fp/extractcheck and
// /fp/invoice (verifying a record again) differ only in what they hand it.
#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "invoice/invoice_data.h"
#include "server/check_records.h"
#include "server/invoice_check.h"
#include "server/record_store.h"
#include "server/server_context.h"
#include "server/stored_files.h"

namespace quillet::server {

struct Verification {
  int64_t accountId = 0;
  CheckRequestValues values;
  // What a new record keeps unless the check agrees: what was typed, or what the uploaded file says.
  InvoiceData unverified;
  // The account's record verified again; 0 adds a new one.
  int64_t recordId = 0;
  // A new record's uploaded file, staged; kept only once its record is committed.
  StagedFile* staged = nullptr;
  std::string md5;
  // The file's signature failed: its values are not compared. A new record is kept 查验异常 at the cost of
  // the extraction reading it was; an existing one is refused (409).
  bool signatureFails = false;
  // Added to the message of an answer that found the invoice (e.g. when the account checked it before).
  std::string note;
};

// Does all of it and answers: the new record's id, or for a record verified again {id, sfcy}; an unknown
// invoice is recorded and paid for, then answered 200 / 404 "查无此票".
void VerifyAndRecord(ServerContext& ctx, const Verification& v, httplib::Response& res);

// A new record of the account's `values` at `now`, keeping `invoice`; its outcome and file key are the
// caller's to set.
CheckRecord NewCheckRecord(int64_t accountId, const CheckRequestValues& values, const InvoiceData& invoice,
                           int64_t now);

// Adds `record` with one quota of `kind` in one transaction, then keeps its staged file (if any): a
// refused record keeps nothing. The record's id, or nullopt after answering the refusal.
std::optional<int64_t> CommitRecord(ServerContext& ctx, const CheckRecord& record, StagedFile* staged,
                                    const std::string& md5, QuotaKind kind, int64_t now, httplib::Response& res,
                                    const InvoiceMarks& marks = {});

}  // namespace quillet::server
