#include "config/configuration.h"

#include <utf8proc.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <regex>

namespace pelko {

namespace {

// Plain scalars that a YAML 1.1 or 1.2 reader resolves to something other than a string.
bool ResolvesToNonString(const std::string& value) {
  static const std::regex special(
      "~|null|Null|NULL"
      "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|[-+]?0b[01_]+|[-+]?0o?[0-7_]+|[-+]?0x[0-9a-fA-F_]+|[-+]?(0|[1-9][0-9_]*)"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\\.[0-9_]*)?"
      "|[-+]?([0-9][0-9_]*)?\\.[0-9_]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}.*"
      "|=|<<");
  return std::regex_match(value, special);
}

bool CanBePlain(const std::string& value) {
  if (value.empty() || value.front() == ' ' || value.back() == ' ') return false;
  if (std::string("-?:,[]{}#&*!|>'\"%@`").find(value.front()) != std::string::npos) return false;
  if (value.back() == ':' || value.find(": ") != std::string::npos ||
      value.find(" #") != std::string::npos) {
    return false;
  }
  for (unsigned char c : value) {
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
  return node.as<std::string>();
}

}  // namespace

Result<std::string> Configuration::Serialise() const {
  std::string out = "credentials:\n";
  for (const auto& c : Credentials) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"- key: ", &c.Key}, {"  url: ", &c.Url}, {"  clientId: ", &c.Id},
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

Result<Configuration> DeserialiseConfiguration(const std::string& bytes) {
  Configuration config;
  try {
    YAML::Node root = YAML::Load(bytes);
    if (!root || root.IsNull()) return config;
    if (!root.IsMap()) return Result<Configuration>(config, Error::New("yaml: the document is not a map"));
    YAML::Node list = root["credentials"];
    if (!list || list.IsNull()) return config;
    if (!list.IsSequence()) {
      return Result<Configuration>(config, Error::New("yaml: credentials is not a list"));
    }
    for (const auto& entry : list) {
      if (!entry.IsMap()) {
        return Result<Configuration>(config, Error::New("yaml: a credentials entry is not a map"));
      }
      config.Credentials.push_back({Text(entry, "key"), Text(entry, "url"),
                                    Text(entry, "clientId"), Text(entry, "clientSecret")});
    }
    return config;
  } catch (const YAML::Exception& e) {
    return Result<Configuration>(config, Error::New(std::string("yaml: ") + e.what()));
  }
}

}  // namespace pelko
