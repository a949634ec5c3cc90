#pragma once
// An invoice's data as JSON with the service's key names: fpdm, fphm, kprq (YYYY-MM-DD), je, se, jshj,
// jym, jqbh, gfmc, gfsh, gfdzdh, gfyhzh, xfmc, xfsh, xfdzdh, xfyhzh, bz, mm, fpzl (the QR kind), ewm (the
// QR text) and lines (goods: wwmc, ggxh, dw, count, dj, je, sl, se; passages: xmmc, cph, lx, rqq, rqz,
// je, sl, se), and for a railway e-ticket its trip (cfz, ddz, cc, ccrq, cfsj, cx, zwh, xb, ccr, zjhm).
// Values are the texts as read (UTF-8).
//
// The same writer also gives the invoice's members of a verification record as the service answers them
// (/fp/info): amounts and rates as numbers, the total in figures and in words, the lines under the names
// the detail window reads. One writer, so both forms always carry the same fields.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <string>

#include "invoice/invoice_data.h"

namespace quillet {

enum class InvoiceJsonForm {
  kRead,    // the texts as read: jshj, bz, fpzl, ewm, source and "lines" (goods and passages together)
  kRecord,  // je, se, jshjxx and the lines' count, dj, je, sl (a fraction: 0.13), se as numbers (a text that
            // is no number is left out); jshjdx; remarks; "listTaxBilltaxDetails" or, for toll invoices,
            // "listTaxBilltaxTxfDetails"; the trip as texts
};

using JsonOut = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes the invoice's members into the object `w` has open.
void WriteInvoiceMembers(JsonOut& w, const InvoiceData& data, InvoiceJsonForm form);

// The read form as one object.
std::string InvoiceToJson(const InvoiceData& data, bool pretty = true);
// Back from InvoiceToJson's form (missing keys stay empty); nullopt when the text is no JSON object.
std::optional<InvoiceData> InvoiceFromJson(const std::string& json);
const char* InvoiceSourceName(InvoiceSource source);

}  // namespace quillet
