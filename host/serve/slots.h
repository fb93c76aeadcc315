// The server's connections, HTTP and WebSocket, counted against one limit.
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
