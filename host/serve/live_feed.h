// What gauge-preview serve makes of a live stream's datagrams, without the
// socket: each one read by the datagram reader (host/log/datagram.h),
// counted, kept in the recording while one runs, and only the latest
// moment kept for the panel: however fast datagrams come, what waits to be
// drawn is one moment, so a flood costs time per datagram and no memory.
// A datagram that does not read, or one from a sender the server does not
// take, is counted and the first of each kind told once. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/log/datagram.h"
#include "host/log/recording.h"

namespace preview::serve {

// The stream as the page's badge shows it.
struct LiveStatus {
    std::string source;       // "udp:5005"
    uint64_t read = 0;        // datagrams read
    uint64_t bad = 0;         // datagrams that did not read
    uint64_t refused = 0;     // datagrams from senders not taken
    double rate = 0;          // datagrams read a second, over the last second or so
    double age = -1;          // seconds since the newest was read; -1: none yet
    bool recording = false;
    std::string record_path;  // the recording's file, while one runs
    size_t record_rows = 0;
};

class LiveFeed {
public:
    LiveFeed(std::string source, DatagramReader reader) : source_(std::move(source)), reader_(std::move(reader)) {}

    enum class Took { read, bad, refused, labels };
    // One datagram that arrived at `now` (seconds, a steady clock).
    // `allowed`: its sender is one the server takes.
    Took take(std::string_view datagram, bool allowed, const std::string& sender, double now);

    // The latest moment read since the last call, if any.
    std::optional<LiveMoment> latest();
    const DatagramReader& reader() const { return reader_; }
    // The source as the messages name it, once its port is known ("udp:5005").
    void rename(std::string source) { source_ = std::move(source); }

    // A line to print once (the first bad datagram, the first refused
    // sender, names that differ from a labels datagram), or nothing.
    std::optional<std::string> to_tell();

    LiveStatus status(double now) const;
    // What the run did, for its end: "udp:5005: 1200 datagrams read, 3 not read".
    std::string summary() const;

    // Recording: "" or why not; the message tells where it goes or went.
    std::string start_recording(const std::string& path, std::string& message);
    std::string stop_recording(std::string& message);
    bool recording() const { return recording_.is_open(); }
    const std::string& record_path() const { return recording_.path(); }

private:
    std::string source_;
    DatagramReader reader_;
    Recording recording_;
    std::optional<LiveMoment> latest_;
    LiveMoment scratch_;
    uint64_t read_ = 0, bad_ = 0, refused_ = 0;
    double newest_ = -1;
    // The rate: datagrams read in the window that began at window_start_.
    double window_start_ = -1, rate_ = 0;
    uint64_t window_count_ = 0;
    std::string first_bad_, first_refused_, labels_differ_;
    bool told_bad_ = false, told_refused_ = false, told_labels_ = false;
};

}  // namespace preview::serve
