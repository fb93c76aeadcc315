// A live stream's datagrams: each one moment, a line of comma-separated
// values in an order the sender declares (a flight model's UDP output, a
// simulator's generic protocol). The names of the values come from
// `--live-columns NAME,NAME,...` or a map's `columns` line, and are read as
// a flight log's header is: token numbers, `time` (seconds), and the columns
// the column map names, each value turned into its needle's token by the
// map's line exactly as a log's cell is (host/log/column_map.h). Values are
// read by the log's value grammar, finite numbers only. "-" or an empty
// name leaves a value unread. Portable.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/log/column_map.h"
#include "host/log/flight_log.h"

namespace preview {

// The longest datagram read; a longer one is no line of values.
inline constexpr size_t datagram_limit = 65536;

// One datagram's moment.
struct LiveMoment {
    bool timed = false;
    double time = 0;              // the stream's own time column, seconds
    TokenValues values;           // each needle's token value, in tokens() order
    std::vector<double> physical; // the recorded columns' own values, in recorded() order
};

class DatagramReader {
public:
    // `names`: the values of a datagram in order; `given`: where they were
    // named, for the messages ("--live-columns", "flight.map line 3").
    // `read`: the tokens the drawn gauges read (null: all). "" or every
    // mistake, one a line.
    std::string open(const std::vector<std::string>& names, const std::string& given, const ColumnMap* map,
                     const std::set<uint32_t>* read = nullptr);
    // What opening skipped, one line each.
    const std::vector<std::string>& notes() const { return notes_; }

    // Reads one datagram (a trailing line break is allowed): "" and `out`, or
    // what is wrong with it, one line without the datagram itself.
    std::string read(std::string_view datagram, LiveMoment& out) const;

    // A datagram that names the values rather than giving them, as a flight
    // model sends first ("<LABELS>,Time,..."): whether `datagram` is one,
    // and then "" or how its names differ from those given.
    static bool is_labels(std::string_view datagram);
    std::string check_labels(std::string_view datagram) const;

    const std::vector<std::string>& names() const { return names_; }
    bool timed() const { return time_cell_ >= 0; }
    const std::vector<uint32_t>& tokens() const { return tokens_; }
    // The columns a recording keeps, each once: the token numbers or the
    // map's column names as the names give them.
    const std::vector<std::string>& recorded() const { return recorded_names_; }
    // A moment's own values said with their columns and units, token ->
    // "IAS 40 knots", for the page (empty without a map).
    std::map<uint32_t, std::string> own(const LiveMoment& m) const;

private:
    struct Use {
        size_t cell;
        const MapColumn* map;  // null for a token column
        uint32_t token;
    };
    std::vector<std::string> names_, notes_, recorded_names_;
    std::vector<size_t> recorded_cells_;
    std::vector<Use> uses_;
    std::vector<uint32_t> tokens_;
    int time_cell_ = -1;
};

// A datagram as a message quotes it: at most 60 bytes, control characters
// shown as '?'.
std::string datagram_excerpt(std::string_view datagram);

}  // namespace preview
