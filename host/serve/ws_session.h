// One page's WebSocket, and the hub that tells every page of a change of
// the live panel.
//
// Framing: text messages are requests (host/serve/protocol.h), read whole
// up to 1 MiB so that one past 4 KiB is refused with a clean close 1009;
// binary ones are refused with 1003, malformed ones with 1007.
//
// Writing: one message at a time. While one is under way, changes pile up
// as flags (one a tile of the picture, host/serve/tiles.h), never as a
// queue, so a page that reads slowly gets the latest state, values and
// pixels, and one that stops reading cannot make the server's memory grow:
// what a page is owed is at most one state, one set of values and one
// picture. A picture larger than pixel_part_bytes (a huge window) goes in
// parts of about that size, each once the page has drawn the one before,
// so a page holds no more than that of the server's memory however large
// the window. Text and pixels take turns, so
// values set many times a second never keep the pixels back. A write that
// does not finish within the write deadline ends the connection and frees
// its slot.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <set>

#include "host/serve/live_panel.h"

namespace preview::serve {

class WsSession;

class Hub {
public:
    explicit Hub(LivePanel& panel);
    LivePanel& panel() { return panel_; }
    void join(const std::shared_ptr<WsSession>& s) { sessions_.insert(s); }
    void leave(const std::shared_ptr<WsSession>& s) { sessions_.erase(s); }
    size_t size() const { return sessions_.size(); }
    // Every page told the server is going (close 1001).
    void close_all();
    void clear() { sessions_.clear(); }

private:
    LivePanel& panel_;
    Image told_;  // the picture as the pages were last told of its changes
    std::set<std::shared_ptr<WsSession>> sessions_;
};

// Takes over an upgraded connection. `editable`: the upgrade carried this
// run's token, so the page may change the panel; without it the page only
// watches, and every request it sends is refused with close 1008.
void start_websocket(boost::asio::ip::tcp::socket&& socket, boost::beast::http::request<boost::beast::http::string_body>&& req, Hub& hub,
                     bool editable);

// Limits of the WebSocket, for the README and the tests.
inline constexpr size_t message_hard_limit = 1 << 20;
inline constexpr int write_deadline_seconds = 10;
inline constexpr size_t pixel_part_bytes = 4 << 20;

}  // namespace preview::serve
