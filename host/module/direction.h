// From a needle's value to its direction, through its calibration table.
//
// Directions are bearings: degrees clockwise from straight up, with y growing
// downward, in [0, 360). Each row of the table names a point on the gauge;
// the row's direction is the bearing from the needle's pivot to that point.
// The table is read in its stored order, whether its values rise or fall.
#pragma once

#include <vector>

#include "gauges/geometry.h"

namespace preview {

struct CalibrationRow {
    double x, y;   // the row's point, gauge coordinates
    double value;
};

// Bearing from one point to another, and the signed smallest turn from one
// bearing to another: the geometry's own (gauges/geometry.h).
using geometry::bearing;
using geometry::turn;

// Direction of each row as seen from the pivot, in stored order.
std::vector<double> row_directions(double pivot_x, double pivot_y, const std::vector<CalibrationRow>& rows);

// The needle's direction for `value`: at a row's value, that row's direction;
// between the values of two neighbouring rows, the direction between theirs
// in proportion, turning the short way; beyond the table's ends, the end row
// past which the value lies. A value that is not a number takes the first
// row. An empty table gives 90 (the bitmap as drawn, pointing right).
double direction_for(const std::vector<double>& directions, const std::vector<CalibrationRow>& rows, double value);

}  // namespace preview
