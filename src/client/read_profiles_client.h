#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "net/http.h"

namespace pelko {

// A read profile: a named set of recognition languages.
struct ReadProfile {
  std::string Name;
  std::vector<std::string> Languages;
  // The object as the service gave it, every member kept, for the machine-readable listings.
  nlohmann::json Raw = nullptr;
};

// The account's read profiles in the service's order.
class ReadProfileList : public std::vector<ReadProfile> {
 public:
  using std::vector<ReadProfile>::vector;
  // True when some profile's name equals `name` after both are lower-cased (full Unicode).
  bool Contains(std::string_view name) const;
};

// The body of a read-profile creation; absent languages are written as null.
struct CreateReadProfileRequest {
  std::optional<std::vector<std::string>> Languages;
};

// Compact JSON of the request: {"languages":[...]}.
std::string CreateReadProfileRequestJson(const CreateReadProfileRequest& request);

// Roles of the read-profile resource; ReadProfilesClient implements all of them, fakes in tests
// the one under test. Thread-safe.
class ReadProfileCreator {
 public:
  virtual ~ReadProfileCreator() = default;
  virtual Result<ReadProfile> Create(const Context& ctx, const std::string& name,
                                     const std::vector<std::string>& languages) = 0;
};

class ReadProfileGetter {
 public:
  virtual ~ReadProfileGetter() = default;
  virtual Result<ReadProfileList> GetAll(const Context& ctx) = 0;
};

class ReadProfileGetterDeleter : public ReadProfileGetter {
 public:
  virtual Error Delete(const Context& ctx, const std::string& name) = 0;
};

// The typed face of the service's read-profile resource. Holds the base URL and the top of the
// sender stack and nothing else; thread-safe. Names enter URLs as escaped path segments. Errors
// of sending or decoding come back unchanged.
class ReadProfilesClient : public ReadProfileCreator, public ReadProfileGetterDeleter {
 public:
  ReadProfilesClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender);

  // Sends the languages in their order (none at all as null) and, on success, returns the
  // profile made of the name and languages passed in; the answer is not read.
  Result<ReadProfile> Create(const Context& ctx, const std::string& name,
                             const std::vector<std::string>& languages) override;
  Error Delete(const Context& ctx, const std::string& name) override;
  Result<ReadProfileList> GetAll(const Context& ctx) override;

 private:
  std::string profileUrl(const std::string& name) const;

  const std::string baseUrl_;
  const std::shared_ptr<HttpDoer> requestSender_;
};

}  // namespace pelko
