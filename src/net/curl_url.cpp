#include "net/curl_url.h"

#include <fmt/core.h>

#include <cstdlib>

#include "net/curl_loader.h"

namespace pelko {

Result<CurlUrl> CurlUrl::Parse(const std::string& text) {
  // Every request's URL is parsed first, so this is where a missing libcurl shows.
  if (Error err = CurlLoadError()) return err;
  CurlUrlHandle h(curl_url());
  if (!h) return Error::New(fmt::format("parse \"{}\": out of memory", text));
  CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, text.c_str(), 0);
  if (rc != CURLUE_OK)
    return Error::New(fmt::format("parse \"{}\": {}", text, curl_url_strerror(rc)));
  return CurlUrl(std::move(h));
}

std::string CurlUrl::Part(CURLUPart part, unsigned int flags) const {
  char* value = nullptr;
  if (curl_url_get(handle_.get(), part, &value, flags) != CURLUE_OK || value == nullptr) return "";
  std::string out(value);
  curl_free(value);
  return out;
}

std::string CurlUrl::HostPort() const {
  std::string host = Part(CURLUPART_HOST);
  std::string port = Part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  if (!port.empty()) host.append(":").append(port);
  return host;
}

std::string CurlUrl::Target() const {
  // libcurl sends the path percent-encoded where needed and the query as it stands.
  std::string target = Part(CURLUPART_PATH, CURLU_URLENCODE);
  if (target.empty()) target.push_back('/');
  std::string query = Part(CURLUPART_QUERY);
  if (!query.empty()) target.append("?").append(query);
  return target;
}

Url CurlUrl::ToUrl() const {
  Url url;
  url.text = Part(CURLUPART_URL);
  url.scheme = Part(CURLUPART_SCHEME);
  url.host = Part(CURLUPART_HOST);
  if (url.host.size() > 1 && url.host.front() == '[')
    url.host = url.host.substr(1, url.host.size() - 2);
  url.port = std::atoi(Part(CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
  url.hostPort = HostPort();
  url.target = Target();
  return url;
}

Result<Url> ParseUrl(const std::string& text) {
  auto parsed = CurlUrl::Parse(text);
  if (!parsed.ok()) return parsed.error();
  return parsed->ToUrl();
}

}  // namespace pelko
