#include "host/serve/ws_session.h"

#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/json.h"
#include "host/serve/beast.h"
#include "host/serve/connection_count.h"
#include "host/serve/tiles.h"

namespace preview::serve {

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket&& socket, Hub& hub, bool editable)
        : ws_(std::move(socket)), deadline_(ws_.get_executor()), shown_timer_(ws_.get_executor()), hub_(hub), panel_(hub.panel()), editable_(editable) {}

    void start(http::request<http::string_body> req) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // Messages up to the hard limit are read whole, so that one past
        // message_limit is refused with a clean close rather than a reset.
        ws_.read_message_max(message_hard_limit);
        ws_.binary(false);
        // A picture goes out as one frame in large writes, not as frames of
        // a few KiB, each of which costs a call into the system.
        ws_.auto_fragment(false);
        ws_.write_buffer_bytes(1 << 16);
        ws_.async_accept(req, [self = shared_from_this()](error_code ec) { self->accepted(ec); });
    }

    // `tiles`: the tiles of the picture that changed with `c`.
    void want(const Change& c, const std::vector<uint32_t>& tiles) {
        if (c.layout) state_ = true;
        if (c.values) values_ = true;
        if (!fits_picture()) owe_all();
        for (uint32_t t : tiles) owed_[t] = 1;
        owed_any_ = owed_any_ || !tiles.empty();
        kick();
    }
    void close() {
        if (!closing_) closing_ = websocket::close_reason(websocket::close_code::going_away, "the server is stopping");
        kick();
    }

private:
    // The tiles owed, one flag each for the picture as it is now: at most
    // one picture's worth, however many changes pile up.
    size_t picture_tiles() {
        const Image& img = panel_.image();
        return tile_count(img.width, img.height);
    }
    bool fits_picture() { return owed_.size() == picture_tiles(); }
    void owe_all() {
        owed_.assign(picture_tiles(), 1);
        owed_any_ = true;
    }

    void accepted(error_code ec) {
        if (ec) return;
        hub_.join(shared_from_this());
        state_ = values_ = true;
        owe_all();
        kick();
        read();
    }

    void read() {
        ws_.async_read(in_, [self = shared_from_this()](error_code ec, size_t) { self->on_read(ec); });
    }

    void leave() {
        deadline_.cancel();
        shown_timer_.cancel();
        hub_.leave(shared_from_this());
    }

    void refuse(websocket::close_code code, const std::string& why) {
        // A close reason is at most 123 bytes of UTF-8.
        std::string r = valid_utf8(why.substr(0, 120));
        while (r.size() > 120) r.pop_back();
        r = valid_utf8(r);
        if (!closing_) closing_ = websocket::close_reason(code, r);
        kick();
    }

    void on_read(error_code ec) {
        // A message past the hard limit: Beast has closed with 1009 already.
        if (ec) return leave();
        if (closing_) return;
        if (!ws_.got_text()) return refuse(websocket::close_code::unknown_data, "binary messages are not understood");
        const std::string msg = beast::buffers_to_string(in_.data());
        in_.consume(in_.size());
        Request req;
        if (const std::string err = parse_request(msg, req); !err.empty())
            return refuse(err == too_long_words ? websocket::close_code::too_big : websocket::close_code::bad_payload, err);
        if (req.shown) {
            if (req.seq > shown_ && req.seq <= frames_) shown_ = req.seq;
            kick();
            return read();
        }
        if (!editable_) return refuse(websocket::close_code::policy_error, "this page only watches: open the address the server printed");
        const Answer answer = panel_.apply(req.action, id_);
        if (!answer.fault.empty()) return refuse(websocket::close_code::bad_payload, answer.fault);
        // A change the panel cannot take: this page is told why (the
        // latest refusal only, never a queue), and the request is
        // acknowledged as any other.
        if (!answer.refused.empty()) refused_ = refused_json(req.seq, req.action, answer);
        // Acknowledged with the first pixels that show it. One shown already
        // is acknowledged now, before a newer request takes its place.
        promote();
        waiting_ = Waiting{req.seq, panel_.next_drawing(), panel_.revision()};
        kick();
        read();
    }

    // A page that stops reading stops saying what it drew: if it owes that
    // word for longer than the write deadline, its slot is freed.
    void await_shown() {
        if (awaiting_ == frames_) return;
        awaiting_ = frames_;
        shown_timer_.expires_after(std::chrono::seconds(write_deadline_seconds));
        shown_timer_.async_wait([self = shared_from_this(), n = frames_](error_code ec) {
            if (ec || self->shown_ >= n) return;
            self->drop();
        });
    }

    // Ends the connection at once: what is under way is cancelled, and the
    // page sees the connection end.
    void drop() {
        error_code ignored;
        auto& s = beast::get_lowest_layer(ws_).socket();
        s.shutdown(tcp::socket::shutdown_both, ignored);
        s.cancel(ignored);
        s.close(ignored);
    }

    // A request is acknowledged once it is drawn and the page has the state
    // after it, so a page that sees its request acknowledged reads the
    // layout it made. (Its values go before the pixels that acknowledge it
    // whenever text and pixels take their turns in order.)
    void promote() {
        if (waiting_ && panel_.drawings() >= waiting_->drawing && state_sent_ >= waiting_->revision)
            seq_ = waiting_->seq, ack_ = true, waiting_.reset();
    }

    // This page's last request that the panel has drawn.
    uint32_t drawn_seq() { return waiting_ && panel_.drawings() >= waiting_->drawing ? waiting_->seq : seq_; }

    void write_started() {
        writing_ = true;
        const uint64_t n = ++writes_;
        deadline_.expires_after(std::chrono::seconds(write_deadline_seconds));
        deadline_.async_wait([self = shared_from_this(), n](error_code ec) {
            if (ec || self->writes_ != n || !self->writing_) return;
            // The page stopped reading: its slot is freed.
            self->drop();
        });
    }

    // What the page is owed next, one message at a time: the close; the
    // notices (hello, palette, a refusal); the state or values; the pixels.
    void kick() {
        if (writing_) return;
        if (closing_) return close_once();
        if (hello_ || palette_ || refused_) return send_text(next_notice());
        promote();
        if (!fits_picture()) owe_all();
        const bool pixels = owed_any_ || ack_;
        // Text and pixels take turns when both are owed, so values set many
        // times a second never keep the pixels back; but the state goes
        // before the pixels that acknowledge this page's own request, so a
        // page that sees its request drawn has the layout it made.
        if ((state_ || values_) && (!pixels || texts_ == 0 || (state_ && ack_ && texts_ < 2))) return send_text(next_state());
        if (!pixels) return;
        // One picture at a time: the next waits until the page has drawn
        // this one, and what changes meanwhile joins it. So a page that
        // draws slowly gets fewer, later pictures, never a queue of old ones.
        if (frames_ > shown_) return;
        send_pixels();
    }

    // After each write: the next message, or the end of a page whose write failed.
    auto written() {
        return [self = shared_from_this()](error_code ec, size_t) {
            self->writing_ = false;
            self->deadline_.cancel();
            if (ec) return self->leave();
            self->kick();
        };
    }

    void close_once() {
        if (closed_) return;
        closed_ = true;
        write_started();
        ws_.async_close(*closing_, [self = shared_from_this()](error_code) {
            self->writing_ = false;
            self->leave();
        });
    }

    // First, whether this page may change the panel; then the module's
    // gauges for its palette, once; a refusal before the state that shows
    // nothing changed.
    std::string next_notice() {
        if (hello_) {
            hello_ = false;
            json::Writer j;
            j.open('{').field("type", "hello").field("editable", editable_).close('}');
            return j.str();
        }
        if (palette_) {
            palette_ = false;
            return panel_.palette_json();
        }
        std::string text = std::move(*refused_);
        refused_.reset();
        return text;
    }

    std::string next_state() {
        if (state_) state_sent_ = panel_.revision();
        std::string text = state_ ? panel_.state_json() : panel_.values_json();
        // The values say which of this page's requests they include: the
        // last one drawn, so a page can tell values that lag its pixels.
        if (!state_) text.insert(1, "\"seq\":" + std::to_string(drawn_seq()) + ",");
        // A state brings the values after it.
        if (state_) state_ = false, values_ = true;
        else values_ = false;
        ++texts_;
        return text;
    }

    void send_text(std::string text) {
        out_text_ = std::move(text);
        write_started();
        ws_.text(true);
        ws_.async_write(asio::buffer(out_text_), written());
    }

    void send_pixels() {
        const Image& img = panel_.image();
        texts_ = 0;
        // The owed tiles, whole rows of tiles from the top, up to about
        // pixel_part_bytes; those left go in the next message.
        std::vector<Rect> areas;
        bool rest = false;
        if (owed_any_) {
            const size_t across = size_t(tiles_across(img.width)), down = size_t(tiles_down(img.height));
            std::vector<uint8_t> part(owed_.size(), 0);
            size_t bytes = 0;
            for (size_t ty = 0; ty < down; ++ty) {
                if (bytes >= pixel_part_bytes) {
                    rest = std::find(owed_.begin() + ty * across, owed_.end(), 1) != owed_.end();
                    break;
                }
                for (size_t k = ty * across; k < (ty + 1) * across; ++k)
                    if (owed_[k]) part[k] = 1, owed_[k] = 0, bytes += size_t(tile) * tile * 3;
            }
            areas = tile_areas(part, img.width, img.height);
        }
        // Pixels: six little-endian words (tag, the page's last request
        // applied, this message's number, panel width and height, how many
        // areas), then per area four (x, y, width, height) and its RGB rows,
        // each padded to whole words: three bytes a pixel, not four, since
        // what the page takes in is what limits how many pictures it gets.
        size_t size = 24;
        // RGB rows, each padded to whole words.
        auto row_bytes = [](const Rect& r) { return (size_t(r.width()) * 3 + 3) / 4 * 4; };
        for (const Rect& r : areas) size += 16 + row_bytes(r) * r.height();
        out_bin_.resize(size);
        uint8_t* o = out_bin_.data();
        auto word = [&o](uint32_t w) {
            std::memcpy(o, &w, 4);
            o += 4;
        };
        // The request is acknowledged with the last part of the picture
        // that shows it.
        if (!rest) told_seq_ = seq_;
        word(0x50584c33), word(told_seq_), word(++frames_), word(uint32_t(img.width)), word(uint32_t(img.height)), word(uint32_t(areas.size()));
        for (const Rect& r : areas) {
            word(uint32_t(r.x0)), word(uint32_t(r.y0)), word(uint32_t(r.width())), word(uint32_t(r.height()));
            const size_t rb = row_bytes(r);
            for (int y = r.y0; y < r.y1; ++y, o += rb) {
                uint8_t* q = o;
                for (int x = r.x0; x < r.x1; ++x) {
                    const Rgb8& p = img.at(x, y);
                    *q++ = p.r, *q++ = p.g, *q++ = p.b;
                }
                while (q < o + rb) *q++ = 0;
            }
        }
        owed_any_ = rest;
        if (!rest) ack_ = false;
        await_shown();
        write_started();
        ws_.binary(true);
        ws_.async_write(asio::buffer(out_bin_), written());
    }

    Counted counted_;
    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer deadline_, shown_timer_;
    Hub& hub_;
    LivePanel& panel_;
    const bool editable_;
    // Which page, for the live panel's history: a number of its own, since
    // a page opened after another closed may get the same address, and
    // its first drag would join the other's last step.
    static inline uintptr_t pages_ = 0;
    const uintptr_t id_ = ++pages_;
    beast::flat_buffer in_;
    bool hello_ = true, palette_ = true, writing_ = false, state_ = false, values_ = false, ack_ = false, closed_ = false;
    int texts_ = 0;  // text messages since the last pixels
    uint64_t writes_ = 0;
    uint32_t frames_ = 0, shown_ = 0;  // pixel messages sent, and drawn by the page
    uint32_t awaiting_ = 0;            // the message whose word the shown timer waits for
    uint32_t seq_ = 0;
    uint32_t told_seq_ = 0;  // the request last acknowledged in pixels
    struct Waiting {
        uint32_t seq;
        uint64_t drawing, revision;  // the drawing and the layout that show it
    };
    std::optional<Waiting> waiting_;  // the last request applied, not yet acknowledged
    uint64_t state_sent_ = 0;  // the layout of the last state sent
    std::vector<uint8_t> owed_;  // a flag a tile of the picture
    bool owed_any_ = false;
    std::optional<websocket::close_reason> closing_;
    std::optional<std::string> refused_;  // the page's last request refused, not yet told
    std::string out_text_;
    std::vector<uint8_t> out_bin_;
};

Hub::Hub(LivePanel& panel) : panel_(panel), told_(panel.image()) {
    panel_.observe([this](const Change& c) {
        const std::vector<uint32_t> tiles = c.pixels.empty() ? std::vector<uint32_t>{} : take_changed_tiles(told_, panel_.image(), c.pixels);
        for (const auto& s : std::vector(sessions_.begin(), sessions_.end())) s->want(c, tiles);
    });
}

void Hub::close_all() {
    for (const auto& s : std::vector(sessions_.begin(), sessions_.end())) s->close();
}

void start_websocket(tcp::socket&& socket, http::request<http::string_body>&& req, Hub& hub, bool editable) {
    std::make_shared<WsSession>(std::move(socket), hub, editable)->start(std::move(req));
}

}  // namespace preview::serve
