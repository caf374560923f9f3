#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "client/api_client.h"

namespace pelko {

// The account resource a processing command names besides its files.
enum class NamedResource { kNone, kExtractor, kClassifier };

// The error of a named resource that the account does not hold, recognised by kind:
// "there is no extractor named 'x'", as the delete commands say it.
struct MissingResource {
  std::string kind;  // "extractor", "classifier" or "read profile"
  std::string name;
};

// Checks that the account holds the resource `name` of `kind` and, when `readProfile` is not
// empty, that read profile, with one GET of each list (names compared as the service compares
// them: extractors and classifiers exactly, read profiles ignoring case). Returns none, a
// MissingResource error, or the listing's error unchanged.
Error CheckNamedResources(const Context& ctx, const ApiClient& client, NamedResource kind,
                          const std::string& name, const std::string& readProfile);

}  // namespace pelko
