#pragma once
// An invoice's data as JSON with the service's key names: fpdm, fphm, kprq (YYYY-MM-DD), je, se, jshj,
// jym, jqbh, gfmc, gfsh, gfdzdh, gfyhzh, xfmc, xfsh, xfdzdh, xfyhzh, bz, mm, fpzl (the QR kind), ewm (the
// QR text) and lines (goods: wwmc, ggxh, dw, count, dj, je, sl, se; passages: xmmc, cph, lx, rqq, rqz,
// je, sl, se). Values are the texts as read (UTF-8).
#include <optional>
#include <string>

#include "invoice/invoice_data.h"

namespace quillet {

std::string InvoiceToJson(const InvoiceData& data, bool pretty = true);
// Back from InvoiceToJson's form (missing keys stay empty); nullopt when the text is no JSON object.
std::optional<InvoiceData> InvoiceFromJson(const std::string& json);
const char* InvoiceSourceName(InvoiceSource source);

}  // namespace quillet
