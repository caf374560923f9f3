#pragma once

#include <string>

namespace pelko {

// The upper-case HTTP_PROXY, which libcurl does not read itself (a CGI program finds a request's
// "Proxy:" header there) but CurlHttpClient takes for http URLs; empty when http_proxy is set,
// when running as a CGI program (REQUEST_METHOD set) or when HTTP_PROXY is not.
std::string UpperCaseHttpProxy();

// The proxy CurlHttpClient goes through for `url` by the environment, for telling the user; empty
// for a direct connection. libcurl's order: no_proxy (or NO_PROXY) naming the host, "*", or a
// domain the host lies in means none; otherwise http_proxy or UpperCaseHttpProxy for http,
// https_proxy or HTTPS_PROXY for https, then all_proxy or ALL_PROXY. IP ranges in no_proxy are
// not matched (the result then names the proxy). Any user name and password are left out.
std::string ProxyFor(const std::string& url);

}  // namespace pelko
