#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelko::emulator {

// A request target as received, split for routing. The emulator routes on the raw target rather
// than on cpp-httplib's decoded path, so that a name holding an encoded "/" (%2F) stays one
// segment and can never address another resource.
struct PathRoute {
  std::string rawPath;                       // the target before "?", as received
  std::vector<std::string> segments;         // rawPath split on "/", each decoded once
  std::map<std::string, std::string> query;  // decoded query parameters; the first value wins
};

// Splits `target` ("/a/b%2Fc?x=1"). A leading "/" is dropped, so "/" gives one empty segment and
// "/documents/" gives "documents" and "".
PathRoute ParseTarget(std::string_view target);

// Percent-decodes `text` once. A "%" not followed by two hex digits stays as it is. With
// `plusIsSpace`, "+" becomes a blank (form and query encoding).
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// Decodes "a=1&b=2" form or query text; names and values are percent-decoded, "+" is a blank.
std::map<std::string, std::string> ParseForm(std::string_view text);

// The route a request took, for counting: the method and the path with the names and ids in it
// replaced, e.g. "POST /documents/{id}/classify/{name}".
std::string RouteKey(const std::string& method, const std::vector<std::string>& segments);

}  // namespace pelko::emulator
