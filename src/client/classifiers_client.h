#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "base/streams.h"
#include "net/http.h"

namespace pelko {

struct Classifier {
  std::string Name;
  // The object as the service gave it, every member kept, for the machine-readable listings.
  nlohmann::json Raw = nullptr;
};

// The account's classifiers in the service's order.
class ClassifierList : public std::vector<Classifier> {
 public:
  using std::vector<Classifier>::vector;
  // True when some classifier's name equals `name` byte for byte (letter case matters).
  bool Contains(std::string_view name) const;
};

// Roles of the classifier resource, used by the commands; ClassifiersClient implements all of
// them, fakes in tests the one under test. Thread-safe.
class ClassifierCreator {
 public:
  virtual ~ClassifierCreator() = default;
  virtual Error Create(const Context& ctx, const std::string& name) = 0;
};

class ClassifierTrainer {
 public:
  virtual ~ClassifierTrainer() = default;
  // Sends `samples`, a ZIP archive of training samples; the caller closes it afterwards.
  virtual Error Train(const Context& ctx, const std::string& name,
                      std::shared_ptr<ReadCloser> samples) = 0;
};

class ClassifierUploader {
 public:
  virtual ~ClassifierUploader() = default;
  // Sends `classifier`, a trained classifier file; the caller closes it afterwards.
  virtual Error Upload(const Context& ctx, const std::string& name,
                       std::shared_ptr<ReadCloser> classifier) = 0;
};

class ClassifierDeleter {
 public:
  virtual ~ClassifierDeleter() = default;
  virtual Error Delete(const Context& ctx, const std::string& name) = 0;
};

class ClassifierGetter {
 public:
  virtual ~ClassifierGetter() = default;
  virtual Result<ClassifierList> GetAll(const Context& ctx) = 0;
};

class ClassifierDeleterGetter : public ClassifierDeleter, public ClassifierGetter {};

// The typed face of the service's classifier resource. Holds the base URL and the top of the
// sender stack and nothing else; thread-safe. Names enter URLs as escaped path segments. Errors
// of sending, reading or decoding come back unchanged.
class ClassifiersClient : public ClassifierCreator,
                          public ClassifierTrainer,
                          public ClassifierUploader,
                          public ClassifierDeleterGetter {
 public:
  ClassifiersClient(std::string baseUrl, std::shared_ptr<HttpDoer> requestSender);

  Error Create(const Context& ctx, const std::string& name) override;
  Error Train(const Context& ctx, const std::string& name,
              std::shared_ptr<ReadCloser> samples) override;
  Error Upload(const Context& ctx, const std::string& name,
               std::shared_ptr<ReadCloser> classifier) override;
  Error Delete(const Context& ctx, const std::string& name) override;
  Result<ClassifierList> GetAll(const Context& ctx) override;

 private:
  std::string classifierUrl(const std::string& name) const;

  const std::string baseUrl_;
  const std::shared_ptr<HttpDoer> requestSender_;
};

}  // namespace pelko
