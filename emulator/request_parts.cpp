#include "request_parts.h"

#include <algorithm>

#include "ascii_text.h"

namespace pelko::emulator {

std::string MediaType(const httplib::Request& req) {
  std::string value = req.get_header_value("Content-Type");
  value = value.substr(0, value.find(';'));
  value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
  return Lower(value);
}

bool Accepts(const httplib::Request& req, const std::string& mediaType) {
  return Lower(req.get_header_value("Accept")).find(mediaType) != std::string::npos;
}

std::optional<nlohmann::json> ParseJson(const std::string& body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace pelko::emulator
