#pragma once
// Every test binary runs with its own temporary QUILLET_DATA_DIR and QUILLET_CONFIG_DIR.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace quillet::test {

// Creates a fresh temporary folder (removed when the binary exits) and points the data and config
// folders into it. Called by the test mains.
void SetUpTestFolders();
// A new empty temporary folder below the binary's own temporary root.
std::string MakeTempDir(const std::string& hint = "t");
// The real invoice samples folder, or nullopt when it is absent ($QUILLET_SAMPLES overrides).
std::optional<std::string> SamplesDir();
void WriteFile(const std::string& path, const std::string& bytes);

// The samples' qr.tsv: relative file name ("ofd/x.ofd") → the QR text a reader gives for it.
std::map<std::string, std::string> SampleQrTexts(const std::string& samplesDir);
// The built quillet-service, whose worker processes a service started in a test reads uploads with.
inline std::string ServiceProgram() { return QUILLET_SERVICE_PROGRAM; }
// What a shell command printed on its standard output, and its exit status (-1 when it did not run or
// did not end by itself). Commands are the tests' own, their paths quoted.
struct CommandRun {
  std::string output;
  int status = -1;
};
CommandRun RunCommand(const std::string& command);
// A Python 3 that can import openpyxl (Debian's own first, then whatever PATH offers), for reading back
// exported workbooks; nullopt when there is none, and the test skips.
std::optional<std::string> PythonWithOpenpyxl();
// Whether zbarimg is installed; the QR read-back tests skip without it.
bool ZbarAvailable();
// What zbarimg reads from a PNG file (its first symbol); nullopt when it reads nothing.
std::optional<std::string> ReadQrFromPng(const std::string& pngPath);

}  // namespace quillet::test

// Skips the current test when the sample invoices are not on this machine.
#define QUILLET_REQUIRE_SAMPLES(var)                                                    \
  auto var##_opt = ::quillet::test::SamplesDir();                                       \
  if (!var##_opt) GTEST_SKIP() << "sample invoices folder absent; set QUILLET_SAMPLES"; \
  const std::string var = *var##_opt
