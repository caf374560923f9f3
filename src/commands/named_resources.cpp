#include "commands/named_resources.h"

namespace pelko {

namespace {

Error missing(std::string kind, const std::string& name) {
  std::string text = "there is no " + kind + " named '" + name + "'";
  return Error::Typed(std::move(text), MissingResource{std::move(kind), name});
}

// None when `getter`'s list holds `name`; a MissingResource error or the listing's error.
template <class Getter>
Error checkListed(const Context& ctx, Getter& getter, const char* kind, const std::string& name) {
  auto listed = getter.GetAll(ctx);
  if (!listed.ok()) return listed.error();
  if (!listed->Contains(name)) return missing(kind, name);
  return Error();
}

}  // namespace

Error CheckNamedResources(const Context& ctx, const ApiClient& client, NamedResource kind,
                          const std::string& name, const std::string& readProfile) {
  Error err;
  switch (kind) {
    case NamedResource::kNone:
      break;
    case NamedResource::kExtractor:
      err = checkListed(ctx, *client.Extractors, "extractor", name);
      break;
    case NamedResource::kClassifier:
      err = checkListed(ctx, *client.Classifiers, "classifier", name);
      break;
  }
  if (err || readProfile.empty()) return err;
  return checkListed(ctx, *client.ReadProfiles, "read profile", readProfile);
}

}  // namespace pelko
