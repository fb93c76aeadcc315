// The live port of gauge-preview serve (--live udp:PORT): a UDP socket on
// the server's one thread. Each datagram goes to the live feed
// (host/serve/live_feed.h), those waiting are read a few at a turn, and
// the latest moment goes to the panel at most 60 times a second, so a
// flood costs reading, never a drawing per datagram nor a queue. Datagrams
// are taken from this machine only, unless --listen names an address that
// others reach.
#pragma once

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <string>
#include <vector>

#include "host/serve/live_feed.h"
#include "host/serve/live_panel.h"

namespace preview::serve {

// "udp:5005" -> 5005; false for anything else.
bool parse_live_source(const std::string& source, int& port);

class LiveSource {
public:
    // `from_anyone`: take datagrams from other machines too.
    LiveSource(boost::asio::io_context& ioc, LiveFeed& feed, LivePanel& panel, bool from_anyone);
    // Binds `address` port `port`: "" or why not, for "cannot listen on ...".
    std::string open(const boost::asio::ip::address& address, int port);
    int port() const;
    void start();
    void close();

private:
    void receive();
    void took(size_t bytes, const boost::system::error_code& ec);
    void hand_over();

    boost::asio::ip::udp::socket socket_;
    boost::asio::steady_timer timer_;
    LiveFeed& feed_;
    LivePanel& panel_;
    bool from_anyone_;
    std::vector<char> buffer_;
    boost::asio::ip::udp::endpoint sender_;
    bool timer_armed_ = false;
    double handed_ = -1;  // when the panel last took a moment
};

// Seconds on the steady clock.
double steady_seconds();

}  // namespace preview::serve
