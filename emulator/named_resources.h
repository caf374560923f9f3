#pragma once

#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "answer.h"
#include "ascii_text.h"
#include "path_route.h"

namespace pelko::emulator {

// What sets one kind of named resource of the account (classifiers, extractors, read profiles)
// apart from the others, as data. Everything the kinds share is written once: the collection in
// NamedResources, the endpoints in HandleNamedResources, the preload in Preload. `Resource` has
// a `name`.
template <class Resource>
struct ResourceKind {
  const char* collection;  // the path segment and the key of the list: "read-profiles"
  const char* stateKey;    // the key in the account's state and in a preload: "read_profiles"
  const char* noun;        // in messages: "read profile"
  const char* article;     // before the noun: "a"
  bool namesIgnoreCase;
  nlohmann::ordered_json (*listJson)(const Resource&);   // its entry in GET /{collection}
  nlohmann::ordered_json (*stateJson)(const Resource&);  // its entry in the account's state
  // The resource that POST /{collection}/{name} defines, or the answer refusing it.
  std::variant<Resource, Answer> (*fromRequest)(const httplib::Request& req, const PathRoute& route,
                                                const std::string& name);
  // The resource that one entry of a preload defines, or why it is refused.
  std::variant<Resource, std::string> (*fromPreload)(const nlohmann::json& entry);
};

// The resources of one kind in an account, in creation order, their names unique as the kind
// compares them. Not thread-safe: the account's lock guards it.
template <class Resource>
class NamedResources {
 public:
  explicit NamedResources(const ResourceKind<Resource>& kind) : kind_(kind) {}

  const ResourceKind<Resource>& kind() const { return kind_; }

  // The resource named `name`, or nullptr.
  Resource* Find(const std::string& name) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const Resource& r) { return SameName(r.name, name); });
    return it == items_.end() ? nullptr : &*it;
  }
  // Adds `resource` unless its name is taken; false when it is (the one held stays).
  bool Add(Resource resource) {
    if (Find(resource.name) != nullptr) return false;
    items_.push_back(std::move(resource));
    return true;
  }
  // Removes the resource named `name`; false when there is none.
  bool Erase(const std::string& name) {
    Resource* found = Find(name);
    if (found == nullptr) return false;
    items_.erase(items_.begin() + (found - items_.data()));
    return true;
  }
  void Clear() { items_.clear(); }

  // The 404 for a name that is not here.
  Answer NotFound(const std::string& name) const {
    return MessageAnswer(404, std::string(kind_.noun) + " '" + name + "' not found");
  }
  // Every resource as `entry` shows it, in order.
  nlohmann::ordered_json Json(nlohmann::ordered_json (*entry)(const Resource&)) const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Resource& r : items_) list.push_back(entry(r));
    return list;
  }

 private:
  bool SameName(const std::string& a, const std::string& b) const {
    return kind_.namesIgnoreCase ? Lower(a) == Lower(b) : a == b;
  }

  const ResourceKind<Resource>& kind_;
  std::vector<Resource> items_;
};

// GET /{collection}, and POST and DELETE /{collection}/{name}, for a kind of named resource;
// `mutex` is the account's lock, which guards `resources`. The definition in a POST is read
// before the lock is taken.
template <class Resource>
Answer HandleNamedResources(const httplib::Request& req, const PathRoute& route, std::mutex& mutex,
                            NamedResources<Resource>& resources) {
  const ResourceKind<Resource>& kind = resources.kind();
  const std::vector<std::string>& s = route.segments;
  const std::string& m = req.method;
  if (s.size() == 1) {
    if (m != "GET") return MethodNotAllowed();
    std::lock_guard lock(mutex);
    return JsonAnswer(200, {{kind.collection, resources.Json(kind.listJson)}});
  }
  if (s.size() != 2) return NoSuchEndpoint();
  const std::string& name = s[1];
  if (m == "DELETE") {
    std::lock_guard lock(mutex);
    return resources.Erase(name) ? EmptyAnswer(204) : resources.NotFound(name);
  }
  if (m != "POST") return MethodNotAllowed();
  if (name.empty()) {
    return MessageAnswer(400, std::string(kind.article) + " " + kind.noun + " needs a name");
  }
  std::variant<Resource, Answer> made = kind.fromRequest(req, route, name);
  if (const Answer* refusal = std::get_if<Answer>(&made)) return *refusal;
  std::lock_guard lock(mutex);
  if (!resources.Add(std::get<Resource>(std::move(made)))) {
    return MessageAnswer(409, std::string(kind.noun) + " '" + name + "' already exists");
  }
  return EmptyAnswer(201);
}

}  // namespace pelko::emulator
