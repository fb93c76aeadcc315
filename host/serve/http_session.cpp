#include "host/serve/http_session.h"

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <map>
#include <optional>

#include "host/serve/assets.h"
#include "host/serve/beast.h"
#include "host/serve/guard.h"
#include "host/serve/connection_count.h"

namespace preview::serve {

namespace {

class HttpSession;

// Every HTTP connection, by arrival, oldest first: the first to go when a
// new one needs a slot, whether it is still sending its request, waiting to
// send the next, or not taking its answer. A WebSocket leaves the list.
std::map<uint64_t, std::weak_ptr<HttpSession>> evictable;
uint64_t arrivals = 0;

// Ends a connection at once, also one with a write under way: the socket is
// shut down before it is closed, for a pending write on Windows (under Wine
// too) keeps a socket that is only closed open with its unsent bytes.
void end_connection(tcp::socket& s) {
    error_code ignored;
    s.shutdown(tcp::socket::shutdown_both, ignored);
    s.cancel(ignored);
    s.close(ignored);
}

// One HTTP connection: requests in turn until the peer is done, a request
// is refused, or the connection upgrades to a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Site& site)
        : stream_(std::move(socket)), site_(site), buffer_(reader_limit), write_deadline_(stream_.get_executor()) {}
    ~HttpSession() { evictable.erase(id_); }

    void start() {
        if (open_connections > connection_limit && !evict_oldest())
            return refuse(http::status::service_unavailable, "too many connections open; close some tabs");
        id_ = ++arrivals;
        evictable[id_] = weak_from_this();
        read();
    }

    // Closes the connection (it was the oldest HTTP one).
    void evict() {
        evictable.erase(id_);
        write_deadline_.cancel();
        end_connection(stream_.socket());
    }

private:
    static bool evict_oldest() {
        while (!evictable.empty()) {
            auto it = evictable.begin();
            auto s = it->second.lock();
            evictable.erase(it);
            if (s) {
                s->evict();
                return true;
            }
        }
        return false;
    }

    void read() {
        parser_.emplace();
        parser_->header_limit(header_limit);
        parser_->body_limit(body_limit);
        stream_.expires_after(std::chrono::seconds(request_deadline_seconds));
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) { self->on_read(ec); });
    }

    void on_read(error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::connection_reset ||
            ec == asio::error::eof || ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) {
            error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large, "request line and headers over 10 KiB");
        if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "body over 64 KiB");
        if (ec == http::error::buffer_overflow) return refuse(http::status::bad_request, "a chunk line or the trailers over 16 KiB");
        if (ec) return refuse(http::status::bad_request, "malformed request");
        http::request<http::string_body> req = parser_->release();
        // The request line: method, target, version and their spaces.
        if (req.method_string().size() + req.target().size() + 10 > request_line_limit)
            return refuse(http::status::uri_too_long, "request line over 2 KiB");
        // Two Host headers could name two servers; which one counts is
        // not for us to guess.
        if (req.count(http::field::host) > 1 || req.count(http::field::origin) > 1 || req.count(http::field::referer) > 1)
            return refuse(http::status::bad_request, "more than one Host, Origin or Referer header");
        Headers h;
        auto view = [](beast::string_view v) { return std::string_view(v.data(), v.size()); };
        h.host = view(req[http::field::host]);
        if (auto o = req.find(http::field::origin); o != req.end()) h.origin = view(o->value());
        if (auto r = req.find(http::field::referer); r != req.end()) h.referer = view(r->value());
        const std::string_view target(req.target().data(), req.target().size());
        const bool upgrade = websocket::is_upgrade(req);
        const bool post = req.method() == http::verb::post;
        // A WebSocket without the token may watch; with it, it may change.
        const Verdict v = check(h, site_.port, post, post ? std::string(req[http::field::authorization]) : token_of(target), bearer());
        if (v != Verdict::allowed) return refuse(http::status::forbidden, refusal_words(v));
        if (upgrade) {
            if (path_of(req) != "/ws") return refuse(http::status::not_found, "no WebSocket here; it is /ws");
            const bool editable = check(h, site_.port, true, token_of(target), site_.token) == Verdict::allowed;
            stream_.expires_never();
            evictable.erase(id_);
            start_websocket(stream_.release_socket(), std::move(req), site_.hub, editable);
            return;
        }
        respond(std::move(req));
    }

    // POST carries the token as "Authorization: Bearer TOKEN".
    std::string bearer() const { return "Bearer " + site_.token; }

    // The request's path, without its query ("/?x=1" is the page).
    static std::string_view path_of(const http::request<http::string_body>& req) {
        const std::string_view t(req.target().data(), req.target().size());
        return t.substr(0, t.find('?'));
    }

    template <class Body>
    void send(http::response<Body>&& res, bool close) {
        auto sp = std::make_shared<http::response<Body>>(std::move(res));
        sp->set(http::field::server, "gauge-preview");
        sp->set(http::field::cache_control, "no-store");
        sp->set("X-Content-Type-Options", "nosniff");
        sp->set("X-Frame-Options", "DENY");
        sp->set("Content-Security-Policy", content_security_policy);
        sp->set("Referrer-Policy", "no-referrer");
        sp->keep_alive(!close);
        sp->prepare_payload();
        // An answer the peer does not take in time ends the connection. The
        // deadline is this session's own timer, which shuts the socket down
        // (see end_connection), not the stream's, which only closes it.
        stream_.expires_never();
        write_deadline_.expires_after(std::chrono::seconds(request_deadline_seconds));
        write_deadline_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) end_connection(self->stream_.socket());
        });
        http::async_write(stream_, *sp, [self = shared_from_this(), sp, close](error_code ec, size_t) {
            self->write_deadline_.cancel();
            if (ec) return;
            if (close) return self->drain();
            self->read();
        });
    }

    // After an error answer: stop sending and read what the peer still
    // sends for a moment, so that it reads the answer rather than a reset.
    void drain() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(2));
        drain_more();
    }
    void drain_more() {
        stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](error_code ec, size_t) {
            if (!ec) return self->drain_more();
            error_code ignored;
            self->stream_.socket().close(ignored);
        });
    }

    void refuse(http::status status, const std::string& why) {
        http::response<http::string_body> res{status, 11};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.body() = std::to_string(int(status)) + " " + std::string(http::obsolete_reason(status)) + ": " + why + "\n";
        send(std::move(res), true);
    }

    void respond(http::request<http::string_body>&& req) {
        const bool keep = req.keep_alive();
        if (req.method() == http::verb::post) {
            const std::string_view path = path_of(req);
            if (path != "/save" && path != "/reload" && path != "/record") return refuse(http::status::not_found, "nothing to post to here");
            LivePanel& panel = site_.hub.panel();
            panel.draw_pending();
            const Reply r = path == "/save" ? panel.save() : path == "/reload" ? panel.reload() : panel.record();
            http::response<http::string_body> res{http::status(r.status), req.version()};
            res.set(http::field::content_type, "application/json");
            res.body() = reply_json(r);
            return send(std::move(res), !keep);
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return refuse(http::status::method_not_allowed, "only GET, HEAD and POST /save");
        const Asset* a = find_asset(path_of(req));
        if (!a) return refuse(http::status::not_found, "no such page");
        http::response<http::string_body> res{http::status::ok, req.version()};
        res.set(http::field::content_type, a->type);
        if (req.method() == http::verb::get) res.body().assign(reinterpret_cast<const char*>(a->data), a->size);
        else res.content_length(a->size);
        send(std::move(res), !keep);
    }

    Counted counted_;
    beast::tcp_stream stream_;
    Site& site_;
    // Holds what is read and not yet parsed: a chunk-size line or trailer
    // that never ends fills it and is refused.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    uint64_t id_ = 0;
    asio::steady_timer write_deadline_;
    char scratch_[4096];
};

void accept_next(tcp::acceptor& acceptor, Site& site) {
    acceptor.async_accept([&acceptor, &site](error_code ec, tcp::socket s) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            // Small messages go out at once rather than waiting to be joined.
            error_code ignored;
            s.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(std::move(s), site)->start();
        }
        accept_next(acceptor, site);
    });
}

}  // namespace

void accept_connections(tcp::acceptor& acceptor, Site& site) { accept_next(acceptor, site); }

}  // namespace preview::serve
