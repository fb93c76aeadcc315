// A column map: which column of a flight log drives which needle, in the
// face's own units (knots, inHg, % RPM or rpm with a rated rpm, deg F, PSI,
// A; for a face without numbers, the numbers the map gives its marks). One
// line per needle:
//
//   # comment
//   NEEDLE = COLUMN UNIT [rated RPM] [density D] [readings R1 R2 ... [UNIT]]
//   columns NAME,NAME,...     (a live stream's values, in the order it sends them)
//
// NEEDLE is the gauge and the needle's scale as `gauge-preview tokens` names
// them ("AS airspeed", "op oil pressure", "RPM E column"), COLUMN the log's
// header name (quoted when it holds spaces). `readings` gives a number to
// each of the needle's readings in the order `tokens` lists them, "-" where
// the face's own figure stands or the reading is left out; the numbers are
// in the face's unit, or the line's where the face prints none, or the unit
// written after them (a fuel column by mass against readings by volume
// takes the fuel's density, kg a litre: avgas 0.72). As many numbers as
// the needle has calibration rows, where that is not its count of readings,
// give the rows theirs, as maps written before every printed mark was a
// reading do.
//
// UNIT is any unit of the needle's quantity (host/log/units.h), converted
// exactly into the face's. A value is placed on the needle's travel between
// the readings that carry a number (the face's printed figures, and the
// numbers `readings` gives), and turned into its token through the needle's
// calibration table. A value past the readings goes on along the scale of
// the two nearest, until the needle's rest or the callback's bound stops it;
// the reader says so once per column and end, as the pilot would see it.
// Portable.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/log/units.h"
#include "host/module/gauge_model.h"

namespace preview {

struct MapColumn {
    int line = 0;          // in the map file
    std::string needle;    // "AS airspeed"
    std::string column;    // the log's header name
    std::string unit;      // as the map writes it
    uint32_t token = 0;
    double rated = 0;      // an rpm column: the rpm that reads 100 % RPM
    // The column's unit and the face's, when a value is converted from one
    // into the other (null: the value is read as it stands).
    const Unit* from = nullptr;
    const Unit* to = nullptr;
    double density = 0;     // fuel: kilograms a litre, between mass and volume
    const Unit* readings_unit = nullptr;  // a unit written after the readings' numbers
    std::string face_unit;  // the unit the face's readings are in; "" for none
    // The readings with a number, as (reading, travel), readings rising:
    // where on the needle's travel each number stands.
    std::vector<std::pair<double, double>> anchors;
    // The needle's table: each row's travel and token value; the stretch of
    // travel that the callback's bounds let the needle reach.
    std::vector<double> travels, values;
    double low = 0, high = 0;
    double lower = 0, upper = 0;  // the callback's bounds, token values
    std::vector<FaceReading> readings;  // the needle's, along its travel

    // The token value for a value in the column's unit; `held` -1 when the
    // value lies below the lowest figure the needle reaches (on along the
    // scale, or at its rest), +1 above, 0 between them.
    double to_token(double value, int& held) const;
    // Values past the figures told as the pilot sees them: "below 200 deg F
    // on 412 rows, down to 68 (the needle below the 200 mark; at 119.6 deg F
    // and below it rests left of the band)".
    std::string held_note(int side, size_t rows, double furthest) const;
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


}  // namespace preview
