/*
 * Converts the stored credentials to YAML text and back, and checks the file's permission bits.
 * Writing is done by hand: each value goes through Scalar, which leaves it plain only if
 * CanBePlain finds no syntax or type that a reader could take differently, and otherwise has it
 * quoted. Reading is left to yaml-cpp, whose exceptions are turned into errors inside
 * DeserialiseConfiguration. The rules for plain text lean towards quoting, because a needless pair
 * of quotes does no harm while an id read back as a number would change.
 */
#include "config/configuration.h"

#include <utf8proc.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string_view>

namespace pelko {

namespace {

// False for empty text, so an exponent without digits, as in "1e", is not a number.
bool AllOf(std::string_view s, std::string_view set) {
  return !s.empty() && s.find_first_not_of(set) == std::string_view::npos;
}

// Skips a run of digits and underscores; true when it held at least one digit.
bool SkipDigits(std::string_view& s) {
  bool digit = false;
  while (!s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '_')) {
    // An underscore alone does not count: "_" gives false, "1_000" true.
    digit |= s[0] != '_';
    s.remove_prefix(1);
  }
  return digit;
}

// The number forms of YAML 1.1 and 1.2: integers in four bases, floats with or without an
// exponent, and base-60 numbers such as 12:30. Errs on the side of quoting.
bool IsNumber(std::string_view v) {
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
  // Other texts with a leading zero, such as "0123", fall through to the decimal rules.
  if (v.size() > 2 && v[0] == '0') {
    std::string_view rest = v.substr(2);
    if (v[1] == 'b') return AllOf(rest, "01_");
    if (v[1] == 'o') return AllOf(rest, "01234567_");
    if (v[1] == 'x') return AllOf(rest, "0123456789abcdefABCDEF_");
  }
  bool digits = SkipDigits(v);
  // For "12:30" the first run takes 12, this loop takes ":30", and nothing is left, so it is a
  // number. "12:ab" fails at once.
  while (digits && !v.empty() && v[0] == ':') {
    v.remove_prefix(1);
    if (!SkipDigits(v)) return false;
  }
  // YAML 1.1 also reads "1.2.3" as a float, so further dots count as fraction digits.
  while (!v.empty() && v[0] == '.') {
    v.remove_prefix(1);
    // Either side of the dot may supply the digits: ".5" and "5." are both numbers, "." is not.
    digits |= SkipDigits(v);
  }
  if (!digits) return false;
  if (!v.empty() && (v[0] == 'e' || v[0] == 'E')) {
    v.remove_prefix(1);
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
    if (!AllOf(v, "0123456789")) return false;
    v = {};
  }
  return v.empty();
}

// A date such as 2001-12-14, which YAML 1.1 reads as a timestamp.
bool IsDate(std::string_view v) {
  auto digits = [&](size_t from, size_t n) {
    return v.size() >= from + n && AllOf(v.substr(from, n), "0123456789");
  };
  // Month and day may have one digit, so the second dash is at place 6 in "2001-1-14" and at place
  // 7 in "2001-12-14". What follows it is not looked at. The size checks keep each index inside
  // the text.
  return digits(0, 4) && v.size() > 6 && v[4] == '-' && digits(5, 1) &&
         (v[6] == '-' || (digits(6, 1) && v.size() > 7 && v[7] == '-'));
}

// Plain scalars that a YAML 1.1 or 1.2 reader resolves to something other than a string.
bool ResolvesToNonString(const std::string& value) {
  // Compared exactly, so only the listed spellings match; "yEs" stays plain.
  static const std::set<std::string_view> kWords = {
      "~",    "null",  "Null",  "NULL",  "y",     "Y",     "yes",   "Yes",   "YES",   "n",
      "N",    "no",    "No",    "NO",    "true",  "True",  "TRUE",  "false", "False", "FALSE",
      "on",   "On",    "ON",    "off",   "Off",   "OFF",   "=",     "<<",    ".inf",  ".Inf",
      ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF", ".nan",  ".NaN",  ".NAN"};
  return kWords.count(value) > 0 || IsNumber(value) || IsDate(value);
}

bool CanBePlain(const std::string& value) {
  if (value.empty() || value.front() == ' ' || value.back() == ' ') return false;
  if (std::string("-?:,[]{}#&*!|>'\"%@`").find(value.front()) != std::string::npos) return false;
  // "a: b" would read as a map and " #" would start a comment, while "a:b" and "a#b" are harmless.
  if (value.back() == ':' || value.find(": ") != std::string::npos ||
      value.find(" #") != std::string::npos) {
    return false;
  }
  for (char byte : value) {
    const auto c = static_cast<unsigned char>(byte);
    // Bytes from 0x80 up go to Quoted, which checks the UTF-8; plain text is thus pure ASCII and
    // needs no such check.
    if (c < 0x20 || c == 0x7f || c >= 0x80) return false;
  }
  return !ResolvesToNonString(value);
}

// A double-quoted YAML scalar; control and line-separator characters escaped.
Result<std::string> Quoted(const std::string& value) {
  std::string out = "\"";
  size_t i = 0;
  while (i < value.size()) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(value.data() + i),
                              static_cast<utf8proc_ssize_t>(value.size() - i), &cp);
    // Zero is refused along with the error codes, since i would otherwise never advance.
    if (n <= 0) return Error::New("cannot write a value that is not valid UTF-8 to YAML");
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7f || cp == 0x85 || cp == 0x2028 || cp == 0x2029 ||
               cp == 0xfeff) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(value, i, static_cast<size_t>(n));
    }
    i += static_cast<size_t>(n);
  }
  return out + "\"";
}

Result<std::string> Scalar(const std::string& value) {
  if (CanBePlain(value)) return value;
  return Quoted(value);
}

// The text of a scalar member, empty when missing or null; throws on any other shape.
std::string Text(const YAML::Node& map, const char* key) {
  YAML::Node node = map[key];
  if (!node || node.IsNull()) return std::string();
  // Throws for a list or a map; DeserialiseConfiguration catches it.
  return node.as<std::string>();
}

}  // namespace

Result<std::string> Configuration::Serialise() const {
  std::string out = "credentials:\n";
  for (const auto& c : Credentials) {
    // The dash opens a list entry, and the two spaces put the other keys in line with "key".
    // Without entries the text is just "credentials:", which reads back as null and so as an empty
    // list.
    const std::pair<const char*, const std::string*> fields[] = {{"- key: ", &c.Key},
                                                                 {"  url: ", &c.Url},
                                                                 {"  clientId: ", &c.Id},
                                                                 {"  clientSecret: ", &c.Secret}};
    for (const auto& [lead, value] : fields) {
      auto scalar = Scalar(*value);
      if (!scalar.ok()) return scalar.error();
      out += lead + *scalar + "\n";
    }
  }
  return out;
}

Configuration NewConfiguration(const std::string& clientId, const std::string& clientSecret) {
  return Configuration{{ApiCredentials{"default", "default", clientId, clientSecret}}};
}

Error CheckConfigurationMode(const std::string& path, int permissions) {
  // The mask keeps the bits of group and others: 0600 leaves 0 and passes, 0640 leaves 040 and
  // fails.
  if ((permissions & 077) == 0) return Error();
  return Error::New(path + " is readable by other users; run 'chmod 600 " + path + "'");
}

Result<Configuration> DeserialiseConfiguration(const std::string& bytes) {
  // Declared outside the try block so that the handler can still return the entries decoded so
  // far.
  Configuration config;
  try {
    YAML::Node root = YAML::Load(bytes);
    if (!root || root.IsNull()) return config;
    if (!root.IsMap())
      return Result<Configuration>(config, Error::New("yaml: the document is not a map"));
    YAML::Node list = root["credentials"];
    if (!list || list.IsNull()) return config;
    if (!list.IsSequence()) {
      return Result<Configuration>(config, Error::New("yaml: credentials is not a list"));
    }
    for (const auto& entry : list) {
      if (!entry.IsMap()) {
        return Result<Configuration>(config, Error::New("yaml: a credentials entry is not a map"));
      }
      // The four texts are read before the entry is added, so one that throws midway leaves no
      // half-filled entry behind.
      config.Credentials.push_back({Text(entry, "key"), Text(entry, "url"), Text(entry, "clientId"),
                                    Text(entry, "clientSecret")});
    }
    return config;
  } catch (const YAML::Exception& e) {
    return Result<Configuration>(config, Error::New(std::string("yaml: ") + e.what()));
  }
}

}  // namespace pelko
