/*
 * Judges a request from its header text, the port and two tokens, keeping no state between calls.
 * check tests Host first, so the Origin and Referer comparisons after it can take the Host value
 * as this server's own name. The first failing test decides the verdict, which refusal_words turns
 * into text; token_of draws a token out of a request target for the caller to pass in.
 */
#include "host/serve/guard.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace preview::serve {

namespace {

bool address_literal(std::string name) {
    in_addr a4;
    in6_addr a6;
    // inet_pton takes no brackets, so "[::1]" is tried as "::1"; the size test keeps out "[]".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), &a6) == 1;
    return name.find(':') == std::string::npos && inet_pton(AF_INET, name.c_str(), &a4) == 1;
}

}  // namespace

bool our_host(std::string_view host, int port) {
    // The port after the last colon outside brackets; none for "[::1]" or "localhost".
    const size_t bracket = host.rfind(']');
    const size_t colon = host.rfind(':');
    std::string_view name = host;
    // In "[::1]" the last colon is at 2 and the bracket at 4, so that colon belongs to the address
    // and no port is split off.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        if (host.substr(colon + 1) != std::to_string(port)) return false;
        name = host.substr(0, colon);
    } else if (port != 80) {
        return false;
    }
    if (name.empty()) return false;
    return name == "localhost" || address_literal(std::string(name));
}

bool same_origin(std::string_view url, std::string_view host) {
    const std::string ours = "http://" + std::string(host);
    if (url.substr(0, ours.size()) != ours) return false;
    const std::string_view rest = url.substr(ours.size());
    return rest.empty() || rest[0] == '/';
}

Verdict check(const Headers& h, int port, bool changes, std::string_view token, std::string_view expected) {
    if (!our_host(h.host, port)) return Verdict::wrong_host;
    // An Origin is the origin alone; "null" (a sandboxed or file page) is foreign.
    if (h.origin && (*h.origin != "http://" + std::string(h.host))) return Verdict::foreign_origin;
    if (!changes) return Verdict::allowed;
    if (h.referer && !same_origin(*h.referer, h.host)) return Verdict::foreign_referer;
    if (!same_token(token, expected)) return Verdict::no_token;
    return Verdict::allowed;
}

const char* refusal_words(Verdict v) {
    switch (v) {
    case Verdict::allowed: return "";
    case Verdict::wrong_host: return "requests must name this server by its address as their Host";
    case Verdict::foreign_origin: return "requests from another site's page are refused";
    case Verdict::foreign_referer: return "changes from another site's page are refused";
    case Verdict::no_token: return "changes need the token of the address the server printed; open that address";
    }
    return "";
}

std::string token_of(std::string_view target) {
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return "";
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The first pair with exactly this key wins, and its value is returned as sent, without
        // percent-decoding.
        if (pair.substr(0, 6) == "token=") return std::string(pair.substr(6));
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return "";
}

bool same_token(std::string_view a, std::string_view b) {
    // An empty expected token matches nothing, not even an empty one.
    if (b.empty() || a.size() != b.size()) return false;
    unsigned char d = 0;
    // Differing bits gather in d over the full length; leaving at the first mismatch would make
    // the time depend on the matching prefix.
    for (size_t i = 0; i < a.size(); ++i) d |= (unsigned char)(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace preview::serve
