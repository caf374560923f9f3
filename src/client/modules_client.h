#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "net/http.h"

namespace pelko {

struct ModuleField {
  std::string Name;
  nlohmann::json Description;  // free-form, as parsed
};

struct ModuleParameter {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Description;
  bool Required = false;
};

// An extractor module the service offers.
struct Module {
  std::string ID;
  std::string Name;
  std::string Summary;
  std::string Description;
  std::vector<ModuleField> Fields;
  std::vector<ModuleParameter> Parameters;
  // The object as the service gave it, every member kept, for the machine-readable listings.
  nlohmann::json Raw = nullptr;
};

// The modules the service offers, in the service's order.
class ModuleList : public std::vector<Module> {
 public:
  using std::vector<Module>::vector;
  // The first module whose ID equals `id` ignoring letter case; null when there is none. The
  // pointer lives as long as the list is unchanged.
  const Module* Find(std::string_view id) const;
};

// The role of the module resource used by the commands. Thread-safe.
class ModuleGetter {
 public:
  virtual ~ModuleGetter() = default;
  virtual Result<ModuleList> GetAll(const Context& ctx) = 0;
};

// The typed face of the service's module catalogue. Holds the base URL and the top of the sender
// stack and nothing else; thread-safe. Errors of sending or decoding come back unchanged.
class ModulesClient : public ModuleGetter {
 public:
  ModulesClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender);

  // Decodes the first JSON value of the answer; whatever follows it is ignored.
  Result<ModuleList> GetAll(const Context& ctx) override;

 private:
  const std::string baseUrl_;
  const std::shared_ptr<HttpDoer> requestSender_;
};

}  // namespace pelko
