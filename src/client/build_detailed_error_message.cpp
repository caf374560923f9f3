/*
 * Decodes the entries of a rejection, groups them by module and prints each group as indented
 * lines under its heading. All entries are decoded before any text is built, so the result is
 * either a full report or the wrapped rejection, with no partial report in between.
 */
#include "client/build_detailed_error_message.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/json_decode.h"
#include "net/error_checker.h"

namespace pelko {
namespace {

// One entry of a rejected definition.
struct detailedError {
  std::string Module_ID;
  std::vector<std::string> Messages;
  // The report leaves the path out, but it is still decoded, so a path that is not a string makes
  // the entry fail.
  std::string Path;
  std::string Argument_Name;
  std::string Argument_Value;
};

Error DecodeValue(const nlohmann::json& v, std::string_view field, detailedError& out) {
  return ObjectDecoder(v, field, "detailedError")
      .Member("Module_ID", out.Module_ID)
      .Member("Messages", out.Messages)
      .Member("Path", out.Path)
      .Member("Argument_Name", out.Argument_Name)
      .Member("Argument_Value", out.Argument_Value)
      .err();
}

}  // namespace

Error buildDetailedErrorMessage(const Error& rejection) {
  // The pointer is not checked: a rejection of another type breaks the precondition and would
  // dereference null.
  const DetailedErrorResponse& response = *rejection.As<DetailedErrorResponse>();
  std::vector<detailedError> entries;
  entries.reserve(response.Errors.size());
  for (const nlohmann::json& item : response.Errors) {
    // The reason the entries do not decode is not shown: the service's own text says more.
    if (DecodeValue(item, "Errors", entries.emplace_back())) {
      // One bad entry gives up the whole report, even when earlier entries decoded well.
      return Error::Wrap(rejection, "could not deserialise response from server");
    }
  }

  // Module ids in order of first appearance, each with its entries in the service's order.
  std::vector<std::pair<std::string, std::vector<const detailedError*>>> groups;
  // The groups point into `entries`, which must not grow from here on or the pointers would
  // dangle.
  for (const detailedError& e : entries) {
    // A linear search over a vector keeps the order of first appearance, which a map sorted by id
    // would lose.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.first == e.Module_ID; });
    if (group == groups.end()) group = groups.insert(groups.end(), {e.Module_ID, {}});
    group->second.push_back(&e);
  }

  std::string report =
      "Extractor creation failed with the following error: " + response.Text() + "\n";
  for (const auto& [moduleId, moduleEntries] : groups) {
    report += fmt::format("\nModule {}:\n", moduleId.empty() ? "(not found)" : moduleId);
    for (const detailedError* e : moduleEntries) {
      // Without an argument name the messages share one line, so "x" and "y" give "  x, y"; with
      // one, each message gets its own line, and no messages give no line.
      if (e->Argument_Name.empty()) {
        report += fmt::format("  {}\n", fmt::join(e->Messages, ", "));
        continue;
      }
      for (const std::string& message : e->Messages) {
        report += fmt::format("  Parameter \"{}\": {} (specified \"{}\")\n", e->Argument_Name,
                              message, e->Argument_Value);
      }
    }
  }
  return Error::New(report);
}

}  // namespace pelko
