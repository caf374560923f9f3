#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_facts.h"
#include "named_resources.h"
#include "resource_kinds.h"
#include "traffic_log.h"

namespace pelko::emulator {

struct StoredDocument {
  std::string id;
  std::shared_ptr<const DocumentFacts> facts;
  bool readStarted = false;
  std::string readProfile;
};

// One account's documents (at most kDocumentSlots through the service), classifiers, extractors
// and read profiles. `mutex` guards every member, and every operation here expects the caller to
// hold it: an endpoint takes it once for all it checks and changes, and analyses files and
// renders results outside it.
struct Account {
  static constexpr size_t kDocumentSlots = 30;

  // Starts as after Reset(false). `log` receives the number of documents held after every
  // change and must outlive this.
  explicit Account(TrafficLog& log);

  // The document `id`, or nullptr.
  StoredDocument* FindDocument(const std::string& id);
  // Tells the traffic log how many documents are held; after every change to `documents`.
  void PublishDocumentCount();
  // Back to the start-up account: no documents, no read profiles, and the "invoices" extractor
  // and the "doctypes" classifier unless `empty`.
  void Reset(bool empty);
  // The documents and the named resources, as the control interface shows them.
  nlohmann::ordered_json StateJson() const;

  mutable std::mutex mutex;
  std::vector<StoredDocument> documents;
  NamedResources<Classifier> classifiers{kClassifiers};
  NamedResources<Extractor> extractors{kExtractors};
  NamedResources<ReadProfile> readProfiles{kReadProfiles};
  TrafficLog& traffic;
};

}  // namespace pelko::emulator
