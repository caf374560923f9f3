#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "answer.h"
#include "modules_catalog.h"
#include "named_resources.h"
#include "path_route.h"

namespace pelko::emulator {

// The three kinds of named resource an account holds, and what each one's definition is.

struct Classifier {
  std::string name;
  bool trained = false;
};

struct Extractor {
  std::string name;
  std::vector<ExtractorField> fields;
};

struct ReadProfile {
  std::string name;
  std::vector<std::string> languages;
};

// A classifier is made empty, or uploaded as a ZIP (then it counts as trained).
extern const ResourceKind<Classifier> kClassifiers;
// An extractor is defined by a JSON template checked against the modules, or uploaded as raw
// bytes the emulator cannot look inside (then it has the invoice fields).
extern const ResourceKind<Extractor> kExtractors;
// A read profile is a list of languages; its names are compared ignoring case.
extern const ResourceKind<ReadProfile> kReadProfiles;

// POST /classifiers/{name}/samples: a ZIP of training samples makes the classifier trained.
// `mutex` is the account's lock, which guards `classifiers`.
Answer AddTrainingSamples(const httplib::Request& req, const PathRoute& route, std::mutex& mutex,
                          NamedResources<Classifier>& classifiers);

}  // namespace pelko::emulator
