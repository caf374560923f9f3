/*
 * Groups the inputs of a run by output name and reports the groups in which at least two different
 * files meet. Repeats of one file stay in a group as members but do not count as another input.
 */
#include "output/sinks/shared_outputs.h"

#include <filesystem>
#include <optional>
#include <unordered_map>

#include "platform/file_identity.h"

namespace pelko {

namespace {

// How an input is told from another: its identity when it exists, else its cleaned name.
struct InputKey {
  std::string cleaned;
  std::optional<FileId> id;

  // Identity decides only when both files could be looked at. Otherwise the names do, so
  // "./gone.txt" and "gone.txt" are one input even when neither exists.
  bool SameFile(const InputKey& other) const {
    if (id && other.id) return *id == *other.id;
    return cleaned == other.cleaned;
  }
};

}  // namespace

std::vector<SharedOutput> FindSharedOutputs(const std::vector<std::string>& inputs,
                                            const std::vector<std::string>& outputs) {
  // The places of each output, in list order; most outputs have one.
  std::unordered_map<std::string, std::vector<size_t>> placesOf;
  // The map has no useful order, so the first appearance of each output is recorded here.
  std::vector<std::string> order;
  for (size_t i = 0; i < outputs.size(); ++i) {
    auto [it, added] = placesOf.try_emplace(outputs[i]);
    if (added) order.push_back(outputs[i]);
    it->second.push_back(i);
  }
  std::vector<SharedOutput> shared;
  for (const std::string& output : order) {
    const std::vector<size_t>& places = placesOf[output];
    if (places.size() < 2) continue;
    SharedOutput group{output, {}, {}};
    std::vector<InputKey> keys;
    for (size_t place : places) {
      // `inputs` must be at least as long as `outputs`, since places found in one index the other.
      const std::string& name = inputs[place];
      InputKey key{std::filesystem::path(name).lexically_normal().string(), FileIdentity(name)};
      // `keys` and `group.inputs` grow together, so an index into one is valid in the other. For
      // x.txt, x.pdf, x.txt the members get the inputs 0, 1, 0.
      size_t input = 0;
      while (input < keys.size() && !keys[input].SameFile(key)) ++input;
      if (input == keys.size()) {
        keys.push_back(std::move(key));
        group.inputs.push_back(name);
      }
      group.members.push_back({place, input});
    }
    // Three places that all name one file leave a single distinct input, and the group is dropped.
    if (group.inputs.size() >= 2) shared.push_back(std::move(group));
  }
  return shared;
}

std::string SharedOutputWarning(const SharedOutput& shared) {
  const std::vector<std::string>& inputs = shared.inputs;
  if (inputs.size() == 2) {
    return "Warning: " + inputs[0] + " and " + inputs[1] + " both write " + shared.output +
           "; the later replaces the earlier.\n";
  }
  // Joins all but the last name, which follows "and": for A, B and C this holds "A, B".
  std::string names;
  for (size_t i = 0; i + 1 < inputs.size(); ++i) names += (i > 0 ? ", " : "") + inputs[i];
  return "Warning: " + names + " and " + inputs.back() + " all write " + shared.output +
         "; the last replaces the others.\n";
}

}  // namespace pelko
