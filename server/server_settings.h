#pragma once
// Settings of quillet-service: built-in defaults, then quillet-service.ini, then the command line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/server_store.h"

namespace quillet::server {

inline constexpr int kDefaultPort = 8723;

// A quota package the service sells: its price and what it adds to the account.
struct Package {
  int32_t price = 0;  // yuan
  int32_t verifications = 0;
  int32_t extractions = 0;
};

struct ServerSettings {
  std::string host = "127.0.0.1";
  int port = kDefaultPort;  // 0: any free port (printed when bound)
  // A SQLite file, or a "postgresql://" URL that several instances share; empty: quillet-service.db in the
  // data folder.
  std::string database;
  // The uploaded invoice files; empty: "<database>.files" beside a SQLite file, or quillet-service.db.files
  // in the data folder with PostgreSQL. Instances that share a PostgreSQL database must share this folder
  // too (a network mount): every instance serves every file.
  std::string filesFolder;
  size_t databaseConnections = 8;         // the pool of each instance
  size_t maxBodyBytes = size_t(8) << 20;  // larger requests are refused unread
  int32_t startVerifications = 20;        // quotas of a new account
  int32_t startExtractions = 20;
  int64_t accessTokenSeconds = 2 * 3600;
  int64_t refreshTokenSeconds = 30 * 86400;
  CodeRules codes;
  // The three packages, in the order the client shows them (its 198, 298 and 598 buttons).
  std::array<Package, 3> packages{{{198, 1000, 500}, {298, 2000, 1000}, {598, 5000, 3000}}};
  // The local payment gateway (its page pays any order with one click), for a demonstration on this
  // machine only: off unless asked for, and refused on an address other machines reach.
  bool localPayments = false;
  // Key of the payment notifications' HMAC-SHA256 signatures; empty: a random key for this run only.
  std::string paymentSecret;
  // The service's address as payers' browsers reach it; empty: the address it listens on.
  std::string publicUrl;

  // Connections and requests (the front door).
  size_t workers = 16;              // threads answering complete requests
  int64_t requestSeconds = 10;      // a request's head and body must arrive within this
  int64_t idleSeconds = 5;          // a kept-alive connection waits this long for the next request
  size_t maxHeadBytes = 16 * 1024;  // request line and headers together
  size_t maxHeaderCount = 64;
  size_t maxConnections = 512;
  size_t maxConnectionsPerAddress = 64;
  std::string trustedProxy;  // a reverse proxy at this address names the client in X-Real-IP

  // Uploaded invoices are read in worker processes (this program run as "extract-worker"), each with a
  // memory limit and a deadline per file.
  std::string extractProgram;      // the program the workers run; empty: none (uploads answer 500)
  size_t extractWorkers = 0;       // 0: one per processor core, at least 2
  size_t extractQueue = 8;         // uploads that may wait for a worker; at most half the request workers
  int64_t extractSeconds = 10;     // one file's reading
  int64_t extractMemoryMb = 1024;  // each worker's address space

  // Login codes and login attempts allowed per window; 0 is no limit. Per mobile number: codes sent to
  // it, and wrong codes tried against it from anywhere (then even the right one waits for the next
  // window). Per client address: codes asked for and logins tried. Overall: once everybody together has
  // used this many in a window, each address is held to its first code and first three logins of the
  // window instead of its whole allowance, so that the service slows down without shutting anyone out.
  int64_t rateWindowSeconds = 600;
  int64_t codeRequestsPerNumber = 5;
  int64_t wrongCodesPerNumber = 10;
  int64_t codeRequestsPerAddress = 5;
  int64_t codeRequestsOverall = 300;
  int64_t loginAttemptsPerAddress = 20;
  int64_t loginAttemptsOverall = 1200;
};

// The settings file: quillet-service.ini in the config folder; the database in the data folder. Empty when
// there is no home folder to hold them (AppFoldersProblem).
std::string DefaultSettingsPath();
std::string DefaultDatabasePath();

// One "key=value" setting: host, port, database, files_folder, database_connections, max_body_bytes,
// start_verifications, start_extractions, package1..package3 as "price,verifications,extractions", local_payments
// (on/off), payment_secret, public_url, workers, request_seconds, idle_seconds, max_head_bytes, max_header_count,
// max_connections, max_connections_per_address, trusted_proxy, extract_workers, extract_queue, extract_seconds,
// extract_memory_mb, rate_window_seconds, code_requests_per_number, wrong_codes_per_number,
// code_requests_per_address, code_requests_overall, login_attempts_per_address, login_attempts_overall.
bool ApplySetting(const std::string& key, const std::string& value, ServerSettings* settings, std::string* error);
// Why the settings may not run the local payment gateway (empty when they may, or it is off): it pays
// every order for free, so only a service that other machines cannot reach may have it: one listening
// on a loopback address with no trusted proxy in front. (public_url only names the address handed out.)
std::string LocalPaymentsRefusal(const ServerSettings& settings);
// 127.0.0.0/8, ::1 (also written as an IPv4-mapped address) or "localhost".
bool IsLoopbackHost(const std::string& host);

// Every "key = value" line of an ini text; "#"/";" comments and "[section]" lines are skipped.
bool ApplyIni(const std::string& text, ServerSettings* settings, std::string* error);

}  // namespace quillet::server
