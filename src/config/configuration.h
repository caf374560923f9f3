#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace pelko {

// One stored credential entry. Readers use only the first entry's Id and Secret; Key and Url
// are written ("default") but never interpreted.
struct ApiCredentials {
  std::string Key;
  std::string Url;
  std::string Id;
  std::string Secret;

  bool operator==(const ApiCredentials&) const = default;
};

using ApiCredentialsList = std::vector<ApiCredentials>;

// The configuration file's root record.
struct Configuration {
  ApiCredentialsList Credentials;

  // The file's YAML text: "credentials:", then per entry "- key: ...", "  url: ...",
  // "  clientId: ...", "  clientSecret: ...". Values are plain where YAML reads them back as
  // the same text, double-quoted otherwise (digits, booleans, null words, empty, indicators).
  // Fails only for text that is not valid UTF-8, which YAML cannot hold.
  Result<std::string> Serialise() const;
};

// One entry with key "default", url "default" and the given id and secret.
Configuration NewConfiguration(const std::string& clientId, const std::string& clientSecret);

// Why a configuration file at `path` with these permission bits endangers the secret it holds:
// group or others may read or write it. "PATH is readable by other users; run 'chmod 600 PATH'"
// (one message for both, since either lets another user get at the secret); empty when only the
// owner may.
Error CheckConfigurationMode(const std::string& path, int permissions);

// Decodes YAML text. Unknown keys are ignored, missing ones leave empty values, null values
// read as empty. Text that is not YAML, or values of the wrong shape, give the reader's error
// together with whatever was decoded before it.
Result<Configuration> DeserialiseConfiguration(const std::string& bytes);

}  // namespace pelko
