// Face readings: a needle's source value said the way the panel designer
// reads the face ("60 % RPM", "between the +35 and +70 ticks"), from the
// readings that gauges/face_readings.h gives each calibration row of our
// gauges. A gauge whose tables differ from ours gets none and is shown in
// raw values. Portable.
#pragma once

#include <string>

#include "host/module/gauge_model.h"

namespace preview {

// Fills in scale, unit and the rows' readings of every needle whose gauge
// name, chain place, token and calibration values are those of our gauges.
void attach_face_readings(GaugeModel& gauge);

bool has_readings(const NeedleModel& needle);

// Where the needle points for this source value, in face terms: the
// callback's result placed on the rows' readings (numbers interpolated
// between numbered rows). "" when the needle has no readings.
std::string face_reading(const NeedleModel& needle, double source_value);

// A number as a designer writes it: at most one decimal, no trailing ".0".
std::string short_number(double v);

}  // namespace preview
