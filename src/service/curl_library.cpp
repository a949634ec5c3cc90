/*
 * Loads the libcurl shared library at run time and resolves the functions the client needs into
 * one static table of pointers. Load does the work in a fixed order: open the library, resolve the
 * names, then run global_init. Curl runs Load once and hands out the same pointer afterwards, so a
 * failure is remembered too and not retried.
 */
#include "service/curl_library.h"

#include <dlfcn.h>

#include <mutex>

#include "common/log.h"

namespace quillet {
namespace {

// The soname the headers were built against (libcurl's ABI 4), never a path: the system's loader finds it.
constexpr const char* kSoname = "libcurl.so.4";

template <typename F>
bool Find(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

// RTLD_NOW makes unresolved symbols fail at this point and not in the middle of a later request.
const CurlLibrary* Load() {
  // Kept for the program's life: libcurl is never unloaded.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    LogLine("service", std::string("cannot load ") + kSoname + ": " + (why ? why : "unknown"));
    return nullptr;
  }
  static CurlLibrary library;
  CurlLibrary& l = library;
  // The chain stops at the first name that is missing and leaves the later pointers unset, so the
  // table may only be handed out when found is true.
  const bool found =
      Find(handle, "curl_global_init", l.global_init) && Find(handle, "curl_easy_init", l.easy_init) &&
      Find(handle, "curl_easy_setopt", l.easy_setopt) && Find(handle, "curl_easy_perform", l.easy_perform) &&
      Find(handle, "curl_easy_getinfo", l.easy_getinfo) && Find(handle, "curl_easy_cleanup", l.easy_cleanup) &&
      Find(handle, "curl_slist_append", l.slist_append) && Find(handle, "curl_slist_free_all", l.slist_free_all) &&
      Find(handle, "curl_url", l.url) && Find(handle, "curl_url_set", l.url_set) &&
      Find(handle, "curl_url_get", l.url_get) && Find(handle, "curl_url_cleanup", l.url_cleanup) &&
      Find(handle, "curl_free", l.free);
  if (!found) {
    LogLine("service", std::string(kSoname) + " lacks a function the client needs");
    return nullptr;
  }
  // Must succeed before the table is handed out, since libcurl wants its global setup done ahead
  // of the other calls.
  if (l.global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    LogLine("service", "libcurl did not initialise");
    return nullptr;
  }
  return &library;
}

}  // namespace

const CurlLibrary* Curl() {
  static const CurlLibrary* library = Load();  // thread-safe once
  return library;
}

}  // namespace quillet
