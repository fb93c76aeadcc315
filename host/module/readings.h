// Face readings: a needle's source value said the way the panel designer
// reads the face ("60 % RPM", "between the +35 and the centre tick"), from
// the readings that gauges/face_readings.h gives each calibration row of our
// gauges and the marks it places on their faces. A gauge whose tables differ
// from ours gets none and is shown in raw values. Portable.
//
// A reading's place is its travel: the degrees the needle turns from its
// table's first row toward its last, through the table's rows as the host
// turns it. A printed mark's travel comes from the direction where it is
// printed; its token value from the table, between the rows on either side.
#pragma once

#include <string>

#include "host/module/gauge_model.h"

namespace preview {

// Fills in scale, unit, quantity, the rows' readings and the readings along
// the travel of every needle whose gauge name, chain place, token and
// calibration values are those of our gauges.
void attach_face_readings(GaugeModel& gauge);

bool has_readings(const NeedleModel& needle);

// The travel of each row, in stored order (0 for the first).
std::vector<double> row_travels(const NeedleModel& needle);
// The travel where the needle points for a token value (the callback's
// result, within the table), and the token value at a travel within the
// table.
double travel_of(const NeedleModel& needle, double token);
double token_at(const NeedleModel& needle, double travel);
// The stretch of travel that token values within the callback's bounds
// reach.
void reachable_travel(const NeedleModel& needle, double& low, double& high);

// Where the needle points for this source value, in face terms: the
// callback's result placed among the readings (numbers interpolated
// between numbered readings). "" when the needle has no readings.
std::string face_reading(const NeedleModel& needle, double source_value);

// A number as a designer writes it: at most one decimal, no trailing ".0".
std::string short_number(double v);

}  // namespace preview
