/*
 * Parses a share written as k/n and picks that share of a list of inputs.
 */
#include "commands/shard.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace pelko {

namespace {

// Decimal digits only, no sign, within int; nothing otherwise.
std::optional<int> parseCount(std::string_view text) {
  int value = 0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses trailing text, so "2/3/4" fails on its second part, "3/4".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Shard> ParseShard(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::optional<int> k = parseCount(std::string_view(text).substr(0, slash));
  std::optional<int> n = parseCount(std::string_view(text).substr(slash + 1));
  // Together these also give n >= 1, so ShareOf starts at a valid index and its step is never
  // zero.
  if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
  return Shard{*k, *n};
}

// Sorting first makes the shares independent of input order: with seven inputs, 2/3 takes indexes
// 1 and 4.
std::vector<std::string> ShareOf(std::vector<std::string> inputs, Shard shard) {
  std::sort(inputs.begin(), inputs.end());
  std::vector<std::string> share;
  for (size_t i = static_cast<size_t>(shard.k - 1); i < inputs.size();
       i += static_cast<size_t>(shard.n)) {
    share.push_back(std::move(inputs[i]));
  }
  return share;
}

}  // namespace pelko
