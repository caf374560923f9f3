#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "base/streams.h"
#include "net/http.h"

namespace pelko {

// Shared, immutable bytes of a body; readers over them never copy.
using BodyBytes = std::shared_ptr<const std::string>;

// Reads `body` whole. No body gives empty bytes. A BytesReader is taken over without reading:
// the result shares its unread bytes (copied only when it was partly read). Any other stream is
// read to its end and then closed with TryClose. On a read error the stream is left open.
Result<BodyBytes> DrainClose(const std::shared_ptr<ReadCloser>& body);

// The request's body as a source that can be read again from its start (a file), rewound to its
// start; null when it has none, or it cannot go back (a pipe, or bytes in memory that DrainClose
// takes over without copying anyway).
Rewinder* RewoundBody(const Request& req);

// Reads the request's body whole with DrainClose, puts a fresh reader over the same bytes back
// into the request, and returns the bytes. A request without a body keeps none.
Result<BodyBytes> RequestBodyBytes(Request& req);

}  // namespace pelko
