#include "preload.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "document_facts.h"
#include "random_id.h"

namespace pelko::emulator {
namespace {

using json = nlohmann::json;

struct NewDocument {
  std::string id;
  std::shared_ptr<const DocumentFacts> facts;
};

// The documents of a preload, analysed; or the 400 refusing them.
std::variant<std::vector<NewDocument>, Answer> ReadDocuments(const json& preload) {
  std::vector<NewDocument> documents;
  for (const json& d : preload.value("documents", json::array())) {
    if (!d.is_object() || !d.value("content", json("")).is_string() ||
        !d.value("count", json(1)).is_number_integer() || !d.value("id", json("")).is_string()) {
      return MessageAnswer(400, "documents take {\"id\", \"content\", \"count\"}");
    }
    auto facts = AnalyseFile(d.value("content", ""));
    int count = d.value("count", 1);
    for (int i = 0; i < count; ++i) {
      std::string id = d.value("id", "");
      if (id.empty() || count > 1)
        id = id.empty() ? NewDocumentId() : id + "-" + std::to_string(i + 1);
      documents.push_back({id, facts});
    }
  }
  return documents;
}

// The resources of one kind in a preload; or the 400 refusing them.
template <class Resource>
std::variant<std::vector<Resource>, Answer> ReadResources(const json& preload,
                                                          const ResourceKind<Resource>& kind) {
  std::vector<Resource> resources;
  for (const json& entry : preload.value(kind.stateKey, json::array())) {
    std::variant<Resource, std::string> made = kind.fromPreload(entry);
    if (const std::string* problem = std::get_if<std::string>(&made)) {
      return MessageAnswer(400, *problem);
    }
    resources.push_back(std::get<Resource>(std::move(made)));
  }
  return resources;
}

template <class Resource>
void AddAll(std::vector<Resource>& resources, NamedResources<Resource>& into) {
  for (Resource& r : resources) into.Add(std::move(r));
}

}  // namespace

Answer Preload(Account& account, const json& preload) {
  if (!preload.is_object()) return MessageAnswer(400, "the preload must be a JSON object");
  // Check and analyse everything first, so that a refused preload changes nothing.
  auto documents = ReadDocuments(preload);
  if (const Answer* refusal = std::get_if<Answer>(&documents)) return *refusal;
  auto extractors = ReadResources(preload, kExtractors);
  if (const Answer* refusal = std::get_if<Answer>(&extractors)) return *refusal;
  auto profiles = ReadResources(preload, kReadProfiles);
  if (const Answer* refusal = std::get_if<Answer>(&profiles)) return *refusal;
  auto classifiers = ReadResources(preload, kClassifiers);
  if (const Answer* refusal = std::get_if<Answer>(&classifiers)) return *refusal;

  std::lock_guard lock(account.mutex);
  for (const NewDocument& d : std::get<0>(documents)) {
    if (account.FindDocument(d.id) != nullptr) {
      return MessageAnswer(409, "document '" + d.id + "' exists");
    }
  }
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (NewDocument& d : std::get<0>(documents)) {
    ids.push_back(d.id);
    account.documents.push_back({std::move(d.id), std::move(d.facts), false, ""});
  }
  account.PublishDocumentCount();
  // Names already present stay as they are, so a preload can be repeated.
  AddAll(std::get<0>(extractors), account.extractors);
  AddAll(std::get<0>(classifiers), account.classifiers);
  AddAll(std::get<0>(profiles), account.readProfiles);
  return JsonAnswer(200, {{"documents", ids}});
}

}  // namespace pelko::emulator
