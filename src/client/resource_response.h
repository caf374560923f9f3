#pragma once

#include <memory>

#include "base/result.h"
#include "base/streams.h"
#include "net/body_bytes.h"
#include "net/http.h"

namespace pelko {

// The two ways resource operations finish with a response. Send errors come back unchanged.

// For answers that are not used: success once the response body is closed.
Error DiscardResponse(Result<Response> resp);
// The whole body of a successful response (already in memory after the response check), closed
// afterwards.
Result<BodyBytes> ResponseBody(Result<Response> resp);
// The body of a successful response as a stream that the caller reads and closes; it is an
// in-memory copy, readable after the document it came from is gone. No body reads as empty.
Result<std::shared_ptr<ReadCloser>> ResponseStream(Result<Response> resp);

}  // namespace pelko
