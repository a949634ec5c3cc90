#pragma once
// libcurl, loaded the first time the service is used rather than at program start: with its TLS,
// Kerberos, LDAP and SSH libraries it is a quarter of the viewer's shared libraries, and a viewer opened
// on a file may never speak to the service. Internal to service/.
#include <curl/curl.h>

namespace quillet {

// The libcurl functions the client calls, with their own types.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_free) free;
};

// The library, loaded and initialised (curl_global_init) once, from any thread; null when it cannot be
// loaded (said once in the log), so that every request fails as a transfer failure.
const CurlLibrary* Curl();

}  // namespace quillet
