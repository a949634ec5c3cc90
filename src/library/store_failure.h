#pragma once
// Library writes that fail must reach the user, not only the log: the first failure of a run is handed
// to the handler (the program shows it once, naming the folder and the cause); later ones are logged.
#include <functional>
#include <string>

namespace quillet {

// The SQLite result code a store failure carries when the library was written by a newer version.
inline constexpr int kStoreNewerSchema = -2;

using StoreFailureHandler = std::function<void(const std::string& folder, const std::string& cause)>;

// Installs the handler (any thread may call it) and starts a new run: the next failure is told again.
void SetStoreFailureHandler(StoreFailureHandler handler);

// A write to the library at `dbPath` failed with SQLite result `code` and message `message`.
void ReportStoreFailure(const std::string& dbPath, int code, const std::string& message);

// The cause in the user's words (Chinese), with SQLite's own message after it.
std::string StoreFailureCause(int code, const std::string& message);

}  // namespace quillet
