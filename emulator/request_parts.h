#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pelko::emulator {

// What the service's handlers read from a request besides its path.

// The media type of the Content-Type header, without parameters or blanks, in lower case.
std::string MediaType(const httplib::Request& req);

// Whether the Accept header names `mediaType` (given in lower case), in any case.
bool Accepts(const httplib::Request& req, const std::string& mediaType);

// The body as JSON, or nothing when it is not JSON.
std::optional<nlohmann::json> ParseJson(const std::string& body);

}  // namespace pelko::emulator
