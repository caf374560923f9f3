/*
 * Keeps the emulated account's state and resets, searches and renders it. The constructor fills it
 * through Reset, and each reset ends by passing the new document count to the traffic log. No
 * function here takes the mutex, so callers hold it around each call.
 */
#include "account.h"

#include <algorithm>

namespace pelko::emulator {

Account::Account(TrafficLog& log) : traffic(log) { Reset(false); }

// The pointer goes into the vector, so adding or removing documents can invalidate it.
StoredDocument* Account::FindDocument(const std::string& id) {
  auto it = std::find_if(documents.begin(), documents.end(),
                         [&](const StoredDocument& d) { return d.id == id; });
  return it == documents.end() ? nullptr : &*it;
}

void Account::PublishDocumentCount() { traffic.SetDocumentsHeld(documents.size()); }

void Account::Reset(bool empty) {
  documents.clear();
  classifiers.Clear();
  extractors.Clear();
  readProfiles.Clear();
  // The lists are cleared first, so repeated resets do not pile up duplicate defaults.
  if (!empty) {
    classifiers.Add({"doctypes", true});
    extractors.Add({"invoices", InvoiceFields()});
  }
  PublishDocumentCount();
}

nlohmann::ordered_json Account::StateJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // Each document's facts are dereferenced unchecked, so a stored document must have them.
  for (const StoredDocument& d : documents) {
    list.push_back({{"id", d.id},
                    {"file_type", d.facts->fileType},
                    {"size", d.facts->size},
                    {"sha256", d.facts->sha256},
                    {"read_started", d.readStarted},
                    {"read_profile", d.readProfile}});
  }
  return {{"documents", list},
          {kClassifiers.stateKey, classifiers.Json(kClassifiers.stateJson)},
          {kExtractors.stateKey, extractors.Json(kExtractors.stateJson)},
          {kReadProfiles.stateKey, readProfiles.Json(kReadProfiles.stateJson)}};
}

}  // namespace pelko::emulator
