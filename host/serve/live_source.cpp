#include "host/serve/live_source.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/log/value_grammar.h"

namespace preview::serve {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using boost::system::error_code;

namespace {

// The panel takes a moment at most this often, a 60 Hz screen's frame: no
// page shows more. A stream slower than this is drawn as each datagram comes.
constexpr double hand_over_seconds = 1.0 / 60;
// Datagrams read in one turn of the server's loop before others get theirs:
// under Wine each read costs tens of microseconds, so a long turn would keep
// a page waiting through a flood.
constexpr int drain_limit = 16;

}  // namespace

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool parse_live_source(const std::string& source, int& port) {
    // The port: up to five digits, as the log's value grammar reads a whole number.
    uint32_t p = 0;
    if (source.compare(0, 4, "udp:") != 0 || source.size() > 9 || !parse_whole_number(source.substr(4), p) || p > 65535) return false;
    port = int(p);
    return true;
}

LiveSource::LiveSource(asio::io_context& ioc, LiveFeed& feed, LivePanel& panel, bool from_anyone)
    // One byte past the limit, so that a datagram longer than it is seen to be.
    : socket_(ioc), timer_(ioc), feed_(feed), panel_(panel), from_anyone_(from_anyone), buffer_(datagram_limit + 1) {}

std::string LiveSource::open(const asio::ip::address& address, int port) {
    error_code ec;
    const udp::endpoint want{address, uint16_t(port)};
    socket_.open(want.protocol(), ec);
    if (!ec) socket_.set_option(asio::socket_base::reuse_address(false), ec);
    // Room for a burst while a picture is drawn: older datagrams past it are
    // dropped by the system, which is what coalescing wants anyway.
    if (!ec) socket_.set_option(asio::socket_base::receive_buffer_size(1 << 20), ec);
    if (!ec) socket_.bind(want, ec);
    if (!ec) socket_.non_blocking(true, ec);
    if (!ec) return "";
    if (ec == asio::error::address_in_use) return "another program listens on it; choose another port";
    if (ec.value() == WSAEADDRNOTAVAIL) return "this machine has no such address";
    if (ec == asio::error::access_denied) return "not allowed";
    return ec.message();
}

int LiveSource::port() const {
    error_code ec;
    return socket_.local_endpoint(ec).port();
}

void LiveSource::start() { receive(); }

void LiveSource::close() {
    error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
}

void LiveSource::receive() {
    socket_.async_receive_from(asio::buffer(buffer_), sender_, [this](error_code ec, size_t n) {
        if (ec == asio::error::operation_aborted || !socket_.is_open()) return;
        took(n, ec);
        // Whatever else waits, read now: only the latest matters.
        for (int k = 0; k < drain_limit; ++k) {
            error_code more;
            const size_t m = socket_.receive_from(asio::buffer(buffer_), sender_, 0, more);
            if (more == asio::error::would_block || more == asio::error::try_again) break;
            if (!socket_.is_open()) return;
            took(m, more);
        }
        while (auto line = feed_.to_tell()) std::fprintf(stderr, "gauge-preview: %s\n", line->c_str());
        hand_over();
        receive();
    });
}

void LiveSource::took(size_t n, const error_code& ec) {
    // A datagram larger than the buffer comes cut, with message_size.
    const bool cut = ec == asio::error::message_size;
    if (ec && !cut) return;  // a reset from an earlier send elsewhere; nothing arrived
    const asio::ip::address from = sender_.address();
    const bool allowed = from_anyone_ || from.is_loopback() || (from.is_v6() && from.to_v6().is_v4_mapped() &&
                                                                asio::ip::make_address_v4(asio::ip::v4_mapped, from.to_v6()).is_loopback());
    const std::string sender = from.to_string() + ":" + std::to_string(sender_.port());
    // A cut datagram fills the buffer, one byte past the limit, and reads as too long.
    const std::string_view d(buffer_.data(), cut ? buffer_.size() : n);
    feed_.take(d, allowed, sender, steady_seconds());
}

void LiveSource::hand_over() {
    const double now = steady_seconds();
    if (now - handed_ < hand_over_seconds) {
        if (timer_armed_) return;
        timer_armed_ = true;
        timer_.expires_after(std::chrono::microseconds(int64_t((hand_over_seconds - (now - handed_)) * 1e6) + 1));
        timer_.async_wait([this](error_code ec) {
            timer_armed_ = false;
            if (!ec) hand_over();
        });
        return;
    }
    if (auto m = feed_.latest()) {
        handed_ = now;
        panel_.take_live(m->values, feed_.reader().own(*m), m->timed ? m->time : NAN);
    }
}

}  // namespace preview::serve
