#include "net/http.h"

#include "base/ascii.h"

namespace pelko {

std::string Headers::Canonical(const std::string& name) {
  std::string out = name;
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only a hyphen starts a new word: "x-request-ID" becomes "X-Request-Id".
    upper = c == '-';
  }
  return out;
}

void Headers::Set(const std::string& name, std::string value) {
  // Drops every earlier value first, so one entry remains, now last.
  Del(name);
  entries_.emplace_back(Canonical(name), std::move(value));
}

void Headers::Add(const std::string& name, std::string value) {
  entries_.emplace_back(Canonical(name), std::move(value));
}

void Headers::Del(const std::string& name) {
  std::erase_if(entries_, [&](const auto& e) { return EqualsIgnoringAsciiCase(e.first, name); });
}

std::optional<std::string> Headers::Get(const std::string& name) const {
  for (const auto& [k, v] : entries_) {
    if (EqualsIgnoringAsciiCase(k, name)) return v;
  }
  return std::nullopt;
}

}  // namespace pelko
