#include "net/curl_loader.h"

#include <curl/curl.h>

#include <cstdarg>
#include <string>

#include "platform/shared_library.h"

namespace pelko {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// Every libcurl function the program calls, by name; one list, so the table of pointers and
// their lookup cannot drift apart.
// clang-format off
#define PELKO_CURL_FUNCTIONS(X) \
  X(curl_global_init) \
  X(curl_easy_init) \
  X(curl_easy_cleanup) \
  X(curl_easy_reset) \
  X(curl_easy_setopt) \
  X(curl_easy_getinfo) \
  X(curl_easy_strerror) \
  X(curl_free) \
  X(curl_multi_init) \
  X(curl_multi_cleanup) \
  X(curl_multi_add_handle) \
  X(curl_multi_remove_handle) \
  X(curl_multi_perform) \
  X(curl_multi_poll) \
  X(curl_multi_wakeup) \
  X(curl_multi_info_read) \
  X(curl_multi_strerror) \
  X(curl_share_init) \
  X(curl_share_setopt) \
  X(curl_share_cleanup) \
  X(curl_slist_append) \
  X(curl_slist_free_all) \
  X(curl_url) \
  X(curl_url_cleanup) \
  X(curl_url_get) \
  X(curl_url_set) \
  X(curl_url_strerror)
// clang-format on

// The functions of the loaded library, with the exact types <curl/curl.h> declares.
struct CurlApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is the name being declared.
#define PELKO_CURL_POINTER(name) decltype(&::name) name = nullptr;
  PELKO_CURL_FUNCTIONS(PELKO_CURL_POINTER)
#undef PELKO_CURL_POINTER
};

struct LoadedCurl {
  CurlApi api;
  Error error;
};

template <class F>
bool Resolve(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(FindSymbol(lib, name));
  return fn != nullptr;
}

LoadedCurl Load() {
  LoadedCurl loaded;
  // Never closed: handles and libcurl's global state live until the process ends.
  void* lib = LoadSharedLibrary(kLibrary);
  bool ok = lib != nullptr;
#define PELKO_CURL_RESOLVE(name) ok = ok && Resolve(lib, #name, loaded.api.name);
  PELKO_CURL_FUNCTIONS(PELKO_CURL_RESOLVE)
#undef PELKO_CURL_RESOLVE
  if (!ok) {
    const char* reason = SharedLibraryError();
    loaded.error = Error::New(std::string("cannot load ") + kLibrary + ": " +
                              (reason != nullptr ? reason : "unknown reason"));
    return loaded;
  }
  if (CURLcode rc = loaded.api.curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    loaded.error =
        Error::New(std::string("cannot initialise libcurl: ") + loaded.api.curl_easy_strerror(rc));
  }
  return loaded;
}

// Loaded on first use; the initialisation of a function-local static runs once and other
// threads wait for it, which makes curl_global_init's one call thread-safe.
const LoadedCurl& Loaded() {
  static const LoadedCurl loaded = Load();
  return loaded;
}

// The library's functions, or null when it could not be loaded.
const CurlApi* Api() {
  const LoadedCurl& l = Loaded();
  return l.error ? nullptr : &l.api;
}

constexpr const char* kNotLoaded = "libcurl is not loaded";

// A callback passed through `...`: every function pointer has the same representation, and
// libcurl reads it back as the option's own callback type.
using CurlCallback = void (*)();

}  // namespace

Error CurlLoadError() { return Loaded().error; }

}  // namespace pelko

using pelko::Api;
using pelko::CurlCallback;
using pelko::kNotLoaded;

// curl.h fixes the signatures of the setopt functions, with an enum as the last parameter before
// `...`. The enum travels as an int, so va_start finds the arguments that follow; clang warns
// about the enum type all the same.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// Each function forwards to the loaded library; without one it fails the way libcurl reports
// failure. The names are in parentheses because curl.h also defines some of them as macros.
extern "C" {

CURL*(curl_easy_init)(void) {
  auto* a = Api();
  return a != nullptr ? a->curl_easy_init() : nullptr;
}

void(curl_easy_cleanup)(CURL* curl) {
  if (auto* a = Api()) a->curl_easy_cleanup(curl);
}

void(curl_easy_reset)(CURL* curl) {
  if (auto* a = Api()) a->curl_easy_reset(curl);
}

// The argument is read with the type class that curl.h encodes in the option's number.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  auto* a = Api();
  if (a == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode rc = CURLE_UNKNOWN_OPTION;
  // NOLINTNEXTLINE(bugprone-branch-clone): the branches differ in the type va_arg reads.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = a->curl_easy_setopt(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = a->curl_easy_setopt(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = a->curl_easy_setopt(curl, option, va_arg(args, CurlCallback));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = a->curl_easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else if (option < CURLOPT_LASTENTRY) {
    rc = a->curl_easy_setopt(curl, option, va_arg(args, curl_blob*));
  }
  va_end(args);
  return rc;
}

// Every piece of information is returned through a pointer.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  auto* a = Api();
  if (a == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode rc = a->curl_easy_getinfo(curl, info, va_arg(args, void*));
  va_end(args);
  return rc;
}

const char*(curl_easy_strerror)(CURLcode code) {
  auto* a = Api();
  return a != nullptr ? a->curl_easy_strerror(code) : kNotLoaded;
}

void(curl_free)(void* p) {
  if (auto* a = Api()) a->curl_free(p);
}

CURLM*(curl_multi_init)(void) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_init() : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM* multi) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* curl) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_add_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* curl) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_remove_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_perform)(CURLM* multi, int* running) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int extraCount,
                           int timeoutMs, int* ret) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_poll(multi, extra, extraCount, timeoutMs, ret)
                      : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_wakeup)(CURLM* multi) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg*(curl_multi_info_read)(CURLM* multi, int* queued) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_info_read(multi, queued) : nullptr;
}

const char*(curl_multi_strerror)(CURLMcode code) {
  auto* a = Api();
  return a != nullptr ? a->curl_multi_strerror(code) : kNotLoaded;
}

CURLSH*(curl_share_init)(void) {
  auto* a = Api();
  return a != nullptr ? a->curl_share_init() : nullptr;
}

// Each share option has its own argument type; curl_lock_data travels as an int.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
  auto* a = Api();
  if (a == nullptr) return CURLSHE_INVALID;
  va_list args;
  va_start(args, option);
  CURLSHcode rc = CURLSHE_BAD_OPTION;
  switch (option) {
    // NOLINTNEXTLINE(bugprone-branch-clone): the branches differ in the type va_arg reads.
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      rc = a->curl_share_setopt(share, option, va_arg(args, int));
      break;
    case CURLSHOPT_LOCKFUNC:
      rc = a->curl_share_setopt(share, option, va_arg(args, curl_lock_function));
      break;
    case CURLSHOPT_UNLOCKFUNC:
      rc = a->curl_share_setopt(share, option, va_arg(args, curl_unlock_function));
      break;
    case CURLSHOPT_USERDATA:
      rc = a->curl_share_setopt(share, option, va_arg(args, void*));
      break;
    default:
      break;
  }
  va_end(args);
  return rc;
}

CURLSHcode(curl_share_cleanup)(CURLSH* share) {
  auto* a = Api();
  return a != nullptr ? a->curl_share_cleanup(share) : CURLSHE_INVALID;
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
  auto* a = Api();
  return a != nullptr ? a->curl_slist_append(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
  if (auto* a = Api()) a->curl_slist_free_all(list);
}

CURLU*(curl_url)(void) {
  auto* a = Api();
  return a != nullptr ? a->curl_url() : nullptr;
}

void(curl_url_cleanup)(CURLU* url) {
  if (auto* a = Api()) a->curl_url_cleanup(url);
}

CURLUcode(curl_url_get)(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
  auto* a = Api();
  return a != nullptr ? a->curl_url_get(url, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode(curl_url_set)(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
  auto* a = Api();
  return a != nullptr ? a->curl_url_set(url, what, part, flags) : CURLUE_BAD_HANDLE;
}

const char*(curl_url_strerror)(CURLUcode code) {
  auto* a = Api();
  return a != nullptr ? a->curl_url_strerror(code) : kNotLoaded;
}

}  // extern "C"
