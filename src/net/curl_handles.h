#pragma once

#include <curl/curl.h>

#include <memory>

namespace pelko {

// Owning handles for libcurl objects: copy deleted, move noexcept (std::unique_ptr), freed with
// the matching cleanup call. Null when creation failed.

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
// libcurl rule: an easy handle may be used by one thread at a time, never concurrently.
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
// libcurl rule: a multi handle is driven by one thread at a time; only curl_multi_wakeup may be
// called from another thread.
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlShareDeleter {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
// libcurl rule: a share handle may be used from many threads only with lock callbacks set, and
// must outlive every easy handle attached to it.
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
// A header list; it must outlive the transfer that uses it. Not shared between threads.
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct CurlUrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
// A parsed URL. libcurl rule: one thread at a time.
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;

}  // namespace pelko
