#pragma once

#include <memory>

#include "net/http.h"

namespace pelko {

// The process-wide platform client with the build's settings, the one place where the transport
// is chosen: CurlHttpClient (curl_http_client.cpp) on Linux, WinHttpClient
// (winhttp_http_client.cpp) on Windows. Never destroyed, because worker threads may still be
// sending while the process exits.
std::shared_ptr<HttpDoer> DefaultHttpClient();

}  // namespace pelko
