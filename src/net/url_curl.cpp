#include "net/url.h"

#include "net/curl_url.h"

namespace pelko {

Result<Url> ParseUrl(const std::string& text) {
  auto parsed = CurlUrl::Parse(text);
  if (!parsed.ok()) return parsed.error();
  return parsed->ToUrl();
}

}  // namespace pelko
