// gauge-preview serve's listener and HTTP connections.
//
// HTTP serves the embedded page and its assets and nothing else (a query
// after the path is ignored), and takes POST /save and POST /reload; /ws
// is the WebSocket through which a page drives the panel.
//
// Limits (each answered, then the connection closed; the server carries on):
//   request line                 2 KiB    414
//   request line and headers     10 KiB   431
//   a chunk-size line, its extensions or the trailers past what the
//   reader holds (16 KiB)                 400
//   body                         64 KiB   413
//   malformed request, two Host headers   400
//   a request not read within 10 s: the connection is closed
//   an answer not taken within 10 s: the connection is closed
//   open connections             64       the oldest HTTP connection
//                                         (still sending its request, or
//                                         not taking its answer) is closed
//                                         for a new one; 503 when every one
//                                         is a page's WebSocket
// The checks of host/serve/guard.h come first: 403 for another Host, a
// foreign Origin or Referer, or a change without the run's token.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "host/serve/ws_session.h"

namespace preview::serve {

inline constexpr size_t request_line_limit = 2048;
inline constexpr size_t header_limit = 10240;
inline constexpr size_t reader_limit = 16384;
inline constexpr size_t body_limit = 65536;
inline constexpr int request_deadline_seconds = 10;

struct Site {
    Hub& hub;
    int port;
    std::string token;  // this run's
};

// Accepts connections on `acceptor` until it is closed.
void accept_connections(boost::asio::ip::tcp::acceptor& acceptor, Site& site);

}  // namespace preview::serve
