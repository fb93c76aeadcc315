// Who may talk to gauge-preview serve: the checks every HTTP request and
// WebSocket upgrade passes before anything is served, as plain functions of
// the request's headers. Pure, so each rule is tested without a socket.
//
// - Host must name this server: "localhost" or an address literal, with our
//   port (or without one when the port is the scheme's default, 80), so a
//   page of another site that has its name point here is refused.
// - A request that changes anything (POST, the WebSocket's requests) must
//   carry this run's token, and an Origin or Referer it carries must be this
//   server exactly: scheme, host and port.
// - Pages may not be framed by another site.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace preview::serve {

bool our_host(std::string_view host, int port);

// Whether `url` (an Origin, or a Referer) is this server: "http://" + the
// Host the request named, with nothing after it but a path.
bool same_origin(std::string_view url, std::string_view host);

struct Headers {
    std::string_view host;
    std::optional<std::string_view> origin, referer;
};

enum class Verdict { allowed, wrong_host, foreign_origin, foreign_referer, no_token };

// The rules above for one request. `changes`: a POST or a WebSocket
// upgrade; `token`: the token it carries ("" for none); `expected`: this run's.
Verdict check(const Headers& h, int port, bool changes, std::string_view token, std::string_view expected);

// What the refusal says, for the body of a 403.
const char* refusal_words(Verdict v);

// The token in a request target's query ("/ws?token=abc" gives "abc").
std::string token_of(std::string_view target);

// Constant-time comparison, so the token cannot be found by timing.
bool same_token(std::string_view a, std::string_view b);

// Headers every answer carries: no framing by any page, no sniffing.
inline constexpr const char* content_security_policy =
    "default-src 'self'; img-src 'self' data:; connect-src 'self'; style-src 'self'; script-src 'self'; frame-ancestors 'none'";

}  // namespace preview::serve
