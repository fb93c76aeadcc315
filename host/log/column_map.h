// A column map: which column of a flight log drives which needle, in the
// face's own units (knots, inHg, % RPM or rpm with a rated rpm, deg F, PSI,
// A; for a face without numbers, the numbers the map gives its marks). One
// line per needle:
//
//   # comment
//   NEEDLE = COLUMN UNIT [rated RPM] [readings R1 R2 ...]
//   columns NAME,NAME,...     (a live stream's values, in the order it sends them)
//
// NEEDLE is the gauge and the needle's scale as `gauge-preview tokens` names
// them ("AS airspeed", "op oil pressure", "RPM E column"), COLUMN the log's
// header name (quoted when it holds spaces). `readings` gives a number to
// each calibration row in the order `tokens` lists them, "-" where the face's
// own reading stands or the row is left out.
//
// A value is turned into its needle's token through the rows that carry a
// reading, on the straight line between them. A value past the readings, or
// one the callback holds, goes to the nearer end; the reader says so once
// per column. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/module/gauge_model.h"

namespace preview {

struct MapColumn {
    int line = 0;          // in the map file
    std::string needle;    // "AS airspeed"
    std::string column;    // the log's header name
    std::string unit;      // as the map writes it
    uint32_t token = 0;
    double rated = 0;      // an rpm column: the rpm that reads 100 % RPM
    std::vector<std::pair<double, double>> anchors;  // (reading, token value), readings rising
    double lower = 0, upper = 0;  // the callback's bounds, token values

    // The token value for a value in the column's unit; `held` when the face
    // cannot show it and it went to the nearer end.
    double to_token(double value, bool& held) const;
    // What the face shows, in the column's unit: "0 .. 120 knots".
    std::string shown() const;
};

class ColumnMap {
public:
    // Reads the map at `path` (shown as typed). The needles it may name are
    // those of `gauges`, every gauge of the module. "" or every mistake, one
    // line each. The lines without one are kept in columns(): a flight log
    // read through a map with mistakes checks those lines against its header
    // and tells the map's mistakes with its own, in one run.
    std::string load(const std::string& path, const std::vector<const GaugeModel*>& gauges);
    const std::string& name() const { return name_; }
    const std::vector<MapColumn>& columns() const { return columns_; }
    const std::vector<std::string>& mistakes() const { return mistakes_; }
    // The names of a live stream's values from a columns line, and its line (0: none).
    const std::vector<std::string>& live_columns() const { return live_columns_; }
    int columns_line() const { return columns_line_; }

private:
    std::string name_;
    std::vector<MapColumn> columns_;
    std::vector<std::string> mistakes_;
    std::vector<std::string> live_columns_;
    int columns_line_ = 0;
};

// A unit in one spelling ("deg F", "degF", "°F" and "F" are one; "kt" is
// "knots"), or "" for one this reader does not know.
std::string unit_key(const std::string& unit);

// The words of a line: split at spaces and tabs, "double quotes" keep a
// word's spaces. False if a quote is left open.
bool split_words(const std::string& line, std::vector<std::string>& words);

}  // namespace preview
