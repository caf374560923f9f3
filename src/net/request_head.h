#pragma once

#include <string>

#include "base/result.h"
#include "net/http.h"
#include "net/url.h"

namespace pelko {

// The head of `req` in wire form, exactly as the platform client sends it: the request line
// "METHOD /path?query HTTP/1.1", then Host, User-Agent (when set), the length line
// (Content-Length, or "Transfer-Encoding: chunked" for a body of unknown length, or
// "Content-Length: 0" for a bodiless POST, PUT or PATCH), then the other headers sorted by name,
// each line ending in CR LF, then an empty line. Headers without a value are left out (not
// every transport can send them); CR and LF inside values become blanks, so a
// value can never add a header line. Fails when the URL does not parse.
Result<std::string> RenderRequestHead(const Request& req);
// The same for a URL already parsed from `req.url`: its "host[:port]" and its target.
std::string RenderRequestHead(const Request& req, std::string_view hostPort,
                              std::string_view target);

// True when `req` carries body bytes to send (a body with a non-zero or unknown length).
bool HasBody(const Request& req);
// True when the head of `req` declares a length or chunking: it has a body, or it is a POST, PUT
// or PATCH (which then declares "Content-Length: 0").
bool HasLengthLine(const Request& req);

}  // namespace pelko
