/*
 * Sorts each datagram into refused, labels, bad or read, and keeps counts, a rate and the newest
 * moment for others to collect. take does the sorting and is where datagrams enter; latest hands
 * the moment on, while status and summary report the counts. The first message of each kind is
 * stored by take and waits until to_tell gives it out.
 */
#include "host/serve/live_feed.h"

#include <cstdio>

namespace preview::serve {

LiveFeed::Took LiveFeed::take(std::string_view d, bool allowed, const std::string& sender, double now) {
    if (!allowed) {
        if (refused_++ == 0)
            first_refused_ = "--live " + source_ + ": datagrams from " + sender +
                             " refused: the live port takes this machine's only (--listen ADDR takes them from others); further ones are counted";
        return Took::refused;
    }
    if (DatagramReader::is_labels(d)) {
        // A labels datagram that agrees leaves labels_differ_ empty, so later ones are checked
        // too, until one differs.
        if (!told_labels_ && labels_differ_.empty())
            if (std::string e = reader_.check_labels(d); !e.empty())
                labels_differ_ = "--live " + source_ + ": the stream names its values, and " + e + "; the needles follow the columns given";
        return Took::labels;
    }
    // A failed read returns before latest_ is assigned, so a moment still waiting there survives a
    // bad datagram.
    if (std::string e = reader_.read(d, scratch_); !e.empty()) {
        if (bad_++ == 0)
            first_bad_ = "--live " + source_ + ": a datagram from " + sender + " not read: " + e + ": " + datagram_excerpt(d) +
                         "; further ones are counted, and the page keeps the last values read";
        return Took::bad;
    }
    ++read_;
    newest_ = now;
    if (window_start_ < 0) window_start_ = now;
    ++window_count_;
    // Only an arriving datagram closes a window: 51 counted over 1.02 s give 50 a second, and the
    // next window starts from zero.
    if (now - window_start_ >= 1) {
        rate_ = double(window_count_) / (now - window_start_);
        window_start_ = now, window_count_ = 0;
    }
    if (recording_.is_open()) recording_.write(scratch_, now);
    latest_ = scratch_;
    return Took::read;
}

std::optional<LiveMoment> LiveFeed::latest() {
    std::optional<LiveMoment> m;
    // Swapping with an empty optional clears latest_, so a moment is handed out once.
    m.swap(latest_);
    return m;
}

std::optional<std::string> LiveFeed::to_tell() {
    // One message a call, bad before refused before labels; a caller wanting all of them repeats
    // until nothing comes back.
    if (bad_ && !told_bad_) return told_bad_ = true, first_bad_;
    if (refused_ && !told_refused_) return told_refused_ = true, first_refused_;
    if (!labels_differ_.empty() && !told_labels_) return told_labels_ = true, labels_differ_;
    return std::nullopt;
}

LiveStatus LiveFeed::status(double now) const {
    LiveStatus s;
    s.source = source_;
    s.read = read_, s.bad = bad_, s.refused = refused_;
    s.age = newest_ < 0 ? -1 : now - newest_;
    // Within the first second the rate is what came so far; a window that
    // ran on past a second without a datagram has seen the rate fall.
    const double span = now - window_start_;
    // Before a window has closed, rate_ is 0 and the count so far is divided by the span, once
    // that exceeds 0.05 s, as a tiny span would inflate it. A window open for 2 s with 5 datagrams
    // gives 2.5 rather than the older rate_.
    if (newest_ < 0) s.rate = 0;
    else if (rate_ == 0 && span < 1) s.rate = span > 0.05 ? double(window_count_) / span : 0;
    else if (span >= 1) s.rate = double(window_count_) / span;
    else s.rate = rate_;
    s.recording = recording_.is_open();
    s.record_path = recording_.path();
    s.record_rows = recording_.rows();
    return s;
}

std::string LiveFeed::summary() const {
    std::string s = "--live " + source_ + ": " + std::to_string(read_) + (read_ == 1 ? " datagram" : " datagrams") + " read";
    if (bad_) s += ", " + std::to_string(bad_) + " not read";
    if (refused_) s += ", " + std::to_string(refused_) + " refused (from other machines)";
    return s;
}

std::string LiveFeed::start_recording(const std::string& path, std::string& message) {
    if (recording_.is_open()) return "already recording to " + recording_.path();
    if (std::string e = recording_.open(path, reader_); !e.empty()) return e;
    message = "recording to " + path;
    return "";
}

std::string LiveFeed::stop_recording(std::string& message) {
    if (!recording_.is_open()) return "not recording";
    // Rows and path are copied before close, so the message does not depend on what close leaves
    // of them.
    const size_t rows = recording_.rows();
    const std::string path = recording_.path();
    if (std::string e = recording_.close(); !e.empty()) return e;
    message = "recorded " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " to " + path;
    return "";
}

}  // namespace preview::serve
