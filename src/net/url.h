#pragma once

#include <string>

#include "base/result.h"

namespace pelko {

// The parts of an absolute http or https URL that a transport and the wire head need, all
// plain text, so that code above the transport needs no URL library.
struct Url {
  // The whole URL in the parser's normal form.
  std::string text;
  // "http" or "https", lower case.
  std::string scheme;
  // The host name or address, IPv6 addresses without brackets.
  std::string host;
  // The port that is connected to: the given one, else the scheme's default.
  int port = 0;
  // "host" or "host:port" when the port is not the scheme's default; IPv6 hosts in brackets.
  std::string hostPort;
  // "/path" or "/path?query", the target of the request line.
  std::string target;
};

// Parses `text` with the parser of the platform's transport, defined beside that transport, so
// that what is checked when a request is built is what is later sent.
// Fails with "parse \"TEXT\": reason" when `text` is not an absolute URL that can be used.
Result<Url> ParseUrl(const std::string& text);

}  // namespace pelko
