#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"
#include "client/extractor_template.h"
#include "net/http.h"

namespace pelko {

struct Extractor {
  std::string Name;
  // The object as the service gave it, every member kept, for the machine-readable listings.
  nlohmann::json Raw = nullptr;
};

// The account's extractors in the service's order.
class ExtractorList : public std::vector<Extractor> {
 public:
  using std::vector<Extractor>::vector;
  // True when some extractor's name equals `name` byte for byte (letter case matters).
  bool Contains(std::string_view name) const;
};

// Roles of the extractor resource, used by the commands; ExtractorsClient implements all of
// them, fakes in tests the one under test. Thread-safe.
class ExtractorCreator {
 public:
  virtual ~ExtractorCreator() = default;
  // Sends `definition`, an extractor configuration file, as it is; the caller closes it.
  virtual Error Create(const Context& ctx, const std::string& name,
                       std::shared_ptr<ReadCloser> definition) = 0;
  // Reads a template from `templateJson` and sends it as re-written from the record.
  virtual Error CreateFromJson(const Context& ctx, const std::string& name,
                               std::shared_ptr<ReadCloser> templateJson) = 0;
  virtual Error CreateFromModules(const Context& ctx, const std::string& name,
                                  const ExtractorTemplate& t) = 0;
};

class ExtractorGetter {
 public:
  virtual ~ExtractorGetter() = default;
  virtual Result<ExtractorList> GetAll(const Context& ctx) = 0;
};

class ExtractorDeleterGetter : public ExtractorGetter {
 public:
  virtual Error Delete(const Context& ctx, const std::string& name) = 0;
};

// The typed face of the service's extractor resource. Holds the base URL and the top of the
// sender stack and nothing else; thread-safe. Names enter URLs as escaped path segments. Errors
// of sending, reading, decoding or serialising come back unchanged, so a rejected definition
// stays a recognisable DetailedErrorResponse.
class ExtractorsClient : public ExtractorCreator, public ExtractorDeleterGetter {
 public:
  ExtractorsClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender);

  Error Create(const Context& ctx, const std::string& name,
               std::shared_ptr<ReadCloser> definition) override;
  Error CreateFromJson(const Context& ctx, const std::string& name,
                       std::shared_ptr<ReadCloser> templateJson) override;
  Error CreateFromModules(const Context& ctx, const std::string& name,
                          const ExtractorTemplate& t) override;
  Error Delete(const Context& ctx, const std::string& name) override;
  Result<ExtractorList> GetAll(const Context& ctx) override;

 private:
  std::string extractorUrl(const std::string& name) const;

  const std::string baseUrl_;
  const std::shared_ptr<HttpDoer> requestSender_;
};

}  // namespace pelko
