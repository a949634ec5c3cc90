#pragma once
// What a scanned (or pasted) QR text fills in the manual verification window.
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

struct ScanFill {
  std::string code;
  std::string number;
  std::string date;         // YYYY-MM-DD
  std::string label;        // what the second value is, for the kind (empty: leave the label)
  std::string secondValue;  // amount, total or check code tail; empty: leave the field
};

// A scanner types the text character by character: it is complete once it has eight commas (a trailing
// comma), or seven and a four-character check sum after the last. ASCII and full-width commas count.
bool IsCompleteScan(std::string_view text);
// The values of a complete invoice QR text of either form; nullopt for any other text.
std::optional<ScanFill> ScanFillFor(std::string_view text);

}  // namespace quillet
