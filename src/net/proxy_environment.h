#pragma once

#include <string>

namespace pelko {

// The upper-case HTTP_PROXY, taken for http URLs only with care: a CGI program finds a request's
// "Proxy:" header there, so it is empty when running as one (REQUEST_METHOD set), when
// http_proxy is set, or when HTTP_PROXY is not. A transport that reads the other variables
// itself is handed this one.
std::string UpperCaseHttpProxy();

// The proxy that requests to `url` go through by the environment, on every platform, and for
// telling the user; empty for a direct connection. The order: no_proxy (or NO_PROXY) naming the
// host, "*", or a domain the host lies in means none; otherwise http_proxy or UpperCaseHttpProxy
// for http, https_proxy or HTTPS_PROXY for https, then all_proxy or ALL_PROXY. IP ranges in
// no_proxy are not matched (the result then names the proxy). Any user name and password are
// left out.
std::string ProxyFor(const std::string& url);

}  // namespace pelko
