// A live stream kept as a flight log: a `time` column in seconds, then the
// columns the stream's values drive the needles from (the map's column
// names, or token numbers), one row per datagram that arrived. Read back
// with the same map, `--csv FILE --map MAP` plays, draws and films the
// same flight. Portable.
#pragma once

#include <cstdio>
#include <string>

#include "host/log/datagram.h"

namespace preview {

class Recording {
public:
    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording() { close(); }

    // Starts writing the log at `path` (as typed), replacing a file there.
    // "" or why it cannot.
    std::string open(const std::string& path, const DatagramReader& reader);
    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    size_t rows() const { return rows_; }

    // One row: the stream's own time where it sends one, otherwise
    // `arrival` (seconds on any steady clock). A time that steps back (the
    // sender started again) keeps the rows in order on a timeline that runs
    // on. Written out at least every quarter of a second.
    void write(const LiveMoment& m, double arrival);
    // Ends the log: "" or what went wrong writing it.
    std::string close();

private:
    FILE* file_ = nullptr;
    std::string path_;
    size_t rows_ = 0;
    bool failed_ = false;
    double first_arrival_ = 0, last_time_ = 0, shift_ = 0, step_ = 0, last_flush_ = 0;
};

// A column's name as a log's header writes it: quoted when it holds a
// comma, a quote or spaces at its ends.
std::string header_cell(const std::string& name);

}  // namespace preview
