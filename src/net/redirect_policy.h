#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/http.h"
#include "net/url.h"

namespace pelko {

// How every platform client follows redirects, the way browsers do. At most this many are
// followed; the next one ends the exchange with "stopped after 10 redirects".
inline constexpr int kMaxRedirects = 10;

// 301, 302, 303, 307 and 308.
bool IsRedirect(long status);

// The request that follows a redirect from `from` to `to`: 301, 302 and 303 turn other methods
// into a GET without body; 307 and 308 repeat method and body, which needs the body's bytes
// (`resendable`) or a body that reads again from its start (a file); nothing when there is
// neither. Credentials and cookies do not go on to another origin.
std::optional<Request> Redirected(const Request& current, long status, const Url& from,
                                  const Url& to,
                                  const std::shared_ptr<const std::string>& resendable);

// The bytes of the request body when they are held in memory and unread, so a 307 or 308 can
// send them again; null otherwise.
std::shared_ptr<const std::string> ResendableBody(const Request& req);

}  // namespace pelko
