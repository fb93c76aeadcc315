#include "host/log/recording.h"

#include <cerrno>
#include <cstring>

#include "host/sys/paths.h"

namespace preview {

std::string header_cell(const std::string& name) {
    const bool plain = name.find_first_of(",\";") == std::string::npos && !name.empty() && name.front() != ' ' && name.back() != ' ';
    if (plain) return name;
    std::string s = "\"";
    for (char c : name) s += c == '"' ? std::string("\"\"") : std::string(1, c);
    return s + "\"";
}

std::string Recording::open(const std::string& path, const DatagramReader& reader) {
    close();
    path_ = path;
    rows_ = 0;
    failed_ = false;
    if (path_kind(path) == PathKind::directory) return path + " is a directory; give the log's file name, e.g. flight.csv";
    file_ = open_file(path, "wb");
    if (!file_) return path + ": cannot be written (" + std::strerror(errno) + ")";
    std::string header = "time";
    for (const std::string& n : reader.recorded()) header += "," + header_cell(n);
    header += "\n";
    failed_ = std::fwrite(header.data(), 1, header.size(), file_) != header.size() || std::fflush(file_) != 0;
    return "";
}

void Recording::write(const LiveMoment& m, double arrival) {
    if (!file_ || failed_) return;
    if (!rows_) first_arrival_ = arrival, last_flush_ = arrival;
    double t = m.timed ? m.time + shift_ : arrival - first_arrival_;
    if (rows_ && t < last_time_) {
        // The sender's clock started again: on from the last row by its usual step.
        shift_ += last_time_ - t + step_;
        t = last_time_ + step_;
    } else if (rows_ && t > last_time_) {
        step_ = t - last_time_;
    }
    last_time_ = t;
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", t);
    std::string row = b;
    for (double v : m.physical) {
        std::snprintf(b, sizeof b, ",%.9g", v);
        row += b;
    }
    row += "\n";
    failed_ = std::fwrite(row.data(), 1, row.size(), file_) != row.size();
    ++rows_;
    if (arrival - last_flush_ >= 0.25) {
        failed_ = failed_ || std::fflush(file_) != 0;
        last_flush_ = arrival;
    }
}

std::string Recording::close() {
    if (!file_) return "";
    const bool bad = failed_ || std::fflush(file_) != 0 || std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (bad || !closed) return path_ + ": the recording could not be written whole (is the disk full?)";
    return "";
}

}  // namespace preview
