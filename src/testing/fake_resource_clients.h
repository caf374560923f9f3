#pragma once

// Test-only: fakes of the resource clients, one per resource, each implementing every role its
// real client implements. They answer from fields the test sets and record each call as a line,
// so that a test can tell which requests a command would have sent ("GetAll", "Delete a", "Train
// c: <bytes>"). A stream handed in is read to its end and its bytes recorded; it is not closed,
// as the real clients leave that to the caller. Not thread-safe: the account commands run on one
// thread.

#include <string>
#include <vector>

#include "base/streams.h"
#include "client/classifiers_client.h"
#include "client/document.h"
#include "client/extractor_template.h"
#include "client/extractors_client.h"
#include "client/modules_client.h"
#include "client/read_profiles_client.h"

namespace pelko {

namespace fake_detail {

// The answer to the `n`th call (from 0) of an operation scripted by `answers`: none past its end.
inline Error Nth(const std::vector<Error>& answers, size_t n) {
  return n < answers.size() ? answers[n] : Error();
}

// The bytes of `stream`, or what reading it failed with, in angle brackets.
inline std::string BytesOf(const std::shared_ptr<ReadCloser>& stream) {
  if (!stream) return "<null>";
  auto bytes = ReadAll(*stream);
  return bytes.ok() ? *bytes : "<" + bytes.error().Text() + ">";
}

// Counts the calls whose line starts with `prefix`.
inline size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) ++n;
  return n;
}

}  // namespace fake_detail

// The listing every resource fake shares: answers GetAll from `list`, or with `getAllErr`.
template <typename Role, typename List>
class FakeListing : public Role {
 public:
  List list;
  Error getAllErr;
  std::vector<std::string> calls;

  Result<List> GetAll(const Context&) override {
    calls.push_back("GetAll");
    if (getAllErr) return getAllErr;
    return list;
  }
};

// A listing whose items can be deleted by name (or id); deletions answer from `deleteErrs`.
template <typename Role, typename List>
class FakeDeletable : public FakeListing<Role, List> {
 public:
  std::vector<Error> deleteErrs;  // by call

  Error Delete(const Context&, const std::string& name) override {
    const size_t n = fake_detail::Count(this->calls, "Delete ");
    this->calls.push_back("Delete " + name);
    return fake_detail::Nth(deleteErrs, n);
  }
};

class FakeClassifiers : public FakeDeletable<ClassifierDeleterGetter, ClassifierList>,
                        public ClassifierCreator,
                        public ClassifierTrainer,
                        public ClassifierUploader {
 public:
  Error createErr, trainErr, uploadErr;

  Error Create(const Context&, const std::string& name) override {
    calls.push_back("Create " + name);
    return createErr;
  }
  Error Train(const Context&, const std::string& name,
              std::shared_ptr<ReadCloser> samples) override {
    calls.push_back("Train " + name + ": " + fake_detail::BytesOf(samples));
    return trainErr;
  }
  Error Upload(const Context&, const std::string& name,
               std::shared_ptr<ReadCloser> classifier) override {
    calls.push_back("Upload " + name + ": " + fake_detail::BytesOf(classifier));
    return uploadErr;
  }
};

class FakeExtractors : public FakeDeletable<ExtractorDeleterGetter, ExtractorList>,
                       public ExtractorCreator {
 public:
  Error createErr;

  // Create, CreateFromJson and CreateFromModules all answer `createErr`.
  Error Create(const Context&, const std::string& name,
               std::shared_ptr<ReadCloser> definition) override {
    calls.push_back("Create " + name + ": " + fake_detail::BytesOf(definition));
    return createErr;
  }
  Error CreateFromJson(const Context&, const std::string& name,
                       std::shared_ptr<ReadCloser> templateJson) override {
    calls.push_back("CreateFromJson " + name + ": " + fake_detail::BytesOf(templateJson));
    return createErr;
  }
  // Records the template as compact JSON.
  Error CreateFromModules(const Context&, const std::string& name,
                          const ExtractorTemplate& t) override {
    calls.push_back("CreateFromModules " + name + ": " + ExtractorTemplateJson(t, false));
    return createErr;
  }
};

using FakeModules = FakeListing<ModuleGetter, ModuleList>;

class FakeDocuments : public FakeDeletable<DocumentDeleterGetter, DocumentList>,
                      public DocumentCreator {
 public:
  // The answers to Create, by call; past the end a document "doc-N" (N counting from 1) of the
  // stream's size, type "pdf" and hash "sha-N".
  std::vector<Result<Document>> created;
  // The streams Create was given, so a test can see that the caller closed them.
  std::vector<std::shared_ptr<ReadCloser>> createdFrom;

  Result<Document> Create(const Context&, std::shared_ptr<ReadCloser> file) override {
    const size_t n = fake_detail::Count(calls, "Create");
    const std::string bytes = fake_detail::BytesOf(file);
    calls.push_back("Create: " + bytes);
    createdFrom.push_back(file);
    if (n < created.size()) return created[n];
    const std::string number = std::to_string(n + 1);
    return Document{"doc-" + number, static_cast<int64_t>(bytes.size()), "sha-" + number, "pdf"};
  }
};

class FakeReadProfiles : public FakeDeletable<ReadProfileGetterDeleter, ReadProfileList>,
                         public ReadProfileCreator {
 public:
  Error createErr;

  // Records the languages joined by ",".
  Result<ReadProfile> Create(const Context&, const std::string& name,
                             const std::vector<std::string>& languages) override {
    std::string joined;
    for (const std::string& l : languages) joined += (joined.empty() ? "" : ",") + l;
    calls.push_back("Create " + name + ": " + joined);
    if (createErr) return createErr;
    return ReadProfile{name, languages};
  }
};

}  // namespace pelko
