#pragma once

#include "base/error.h"

namespace pelko {

// libcurl is not linked into the program: it and its ~35 dependencies (TLS, Kerberos, LDAP...)
// would cost ~15 ms of start-up to every run, including --help and --version. curl_loader.cpp
// defines the curl_* functions the code calls, with <curl/curl.h>'s signatures; the first call
// of any of them loads "libcurl.so.4" and runs curl_global_init, once per process and
// thread-safely, so libcurl (and OpenSSL through it) is initialised before the first handle.
//
// Empty when libcurl is loaded (loading it now if need be); otherwise, on every call, the error
// "cannot load libcurl.so.4: " and the loader's reason. While that error stands, the curl_*
// functions fail the way libcurl reports failure (a null handle, an error code) and never crash.
Error CurlLoadError();

}  // namespace pelko
