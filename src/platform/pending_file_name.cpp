/*
 * Builds and recognises temporary names from the same constants, so that a name made for a
 * non-empty final name passes the check.
 */
#include <random>

#include "platform/pending_file.h"

namespace pelko {

namespace {

// ".NAME.pelko-XXXXXX.tmp": hidden, next to the name it becomes, and recognisably ours.
constexpr std::string_view kMark = ".pelko-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomChars = 6;
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string randomPart() {
  // One generator per thread, seeded on first use, so concurrent callers share no state and need
  // no lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string part(kRandomChars, '0');
  for (char& c : part) c = kAlphabet[pick(generator)];
  return part;
}

}  // namespace

std::string NewPendingFileName(const std::string& name) {
  return "." + name + std::string(kMark) + randomPart() + std::string(kSuffix);
}

bool IsPendingFileName(std::string_view name) {
  const size_t tail = kMark.size() + kRandomChars + kSuffix.size();
  // The tail is 7 + 6 + 4 = 17 characters, so the shortest name accepted has 19: the dot, one
  // character of the final name and the tail. This also keeps the subtraction below from wrapping.
  if (name.size() < 2 + tail || name[0] != '.') return false;
  std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, kMark.size()) != kMark || end.substr(end.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  std::string_view random = end.substr(kMark.size(), kRandomChars);
  return random.find_first_not_of(kAlphabet) == std::string_view::npos;
}

}  // namespace pelko
