// A global count of the server's open connections, HTTP and WebSocket
// alike, held against one limit: each connection holds a Counted.
#pragma once

namespace preview::serve {

inline constexpr int connection_limit = 64;

// Connections open now.
inline int open_connections = 0;

struct Counted {
    Counted() { ++open_connections; }
    ~Counted() { --open_connections; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

}  // namespace preview::serve
