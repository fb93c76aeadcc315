#include "host/module/direction.h"

#include <cmath>

namespace preview {

std::vector<double> row_directions(double px, double py, const std::vector<CalibrationRow>& rows) {
    std::vector<double> out;
    out.reserve(rows.size());
    for (const CalibrationRow& r : rows) out.push_back(bearing(px, py, r.x, r.y));
    return out;
}

double direction_for(const std::vector<double>& dirs, const std::vector<CalibrationRow>& rows, double value) {
    const size_t n = rows.size();
    if (n == 0 || dirs.size() != n) return 90.0;
    if (std::isnan(value)) return dirs[0];
    // A row whose value matches exactly, first in stored order.
    for (size_t i = 0; i < n; ++i)
        if (rows[i].value == value) return dirs[i];
    // The first pair of neighbouring rows whose values enclose the value.
    for (size_t i = 0; i + 1 < n; ++i) {
        const double a = rows[i].value, b = rows[i + 1].value;
        if ((a < value && value < b) || (b < value && value < a)) {
            const double t = (value - a) / (b - a);
            return geometry::wrap(dirs[i] + t * turn(dirs[i], dirs[i + 1]));
        }
    }
    // Beyond the ends: the end row on the side the value lies past. With a
    // table that rises (or falls) from first to last row that is the first
    // row below (above) the first value, else the last; a table whose ends
    // are equal takes whichever end value is nearer.
    const double first = rows[0].value, last = rows[n - 1].value;
    if (first < last) return value < first ? dirs[0] : dirs[n - 1];
    if (first > last) return value > first ? dirs[0] : dirs[n - 1];
    return dirs[0];
}

}  // namespace preview
