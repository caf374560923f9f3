#include <winsock2.h>

#include "platform/socket_queue.h"

namespace pelko {

// Windows tells no socket's unacknowledged bytes (there is no SIOCOUTQ), and the WinHTTP client
// never sees its sockets anyway: nothing can be told, and silence is judged on the bytes the
// client itself hands over and receives.
WatchedSocket::WatchedSocket(SocketHandle socket) : socket_(socket) {}

int64_t WatchedSocket::UnsentBytes() const { return -1; }

int CloseSocket(SocketHandle socket) { return ::closesocket(static_cast<SOCKET>(socket.native())); }

}  // namespace pelko
