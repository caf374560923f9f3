#pragma once

#include <httplib.h>

namespace pelko::emulator {

// Shuts down, in both directions, the TCP connection `req` arrived on, so that the client gets
// no answer at all. cpp-httplib gives handlers no access to the socket, so it is found among the
// process's descriptors by its local and peer ports. Call it only from the handler serving `req`
// (the connection is then still open); the server closes the socket when its write fails.
void DropConnection(const httplib::Request& req);

}  // namespace pelko::emulator
