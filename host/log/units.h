// The one table of units a column map's line may give, each with the
// quantity it measures and its exact conversion into that quantity's base
// unit: speed (knots, mph, km/h, ft/s, m/s), pressure (inHg, hPa, mbar, kPa,
// PSI, bar), rotation speed (% RPM; rpm against a rated rpm), temperature
// (deg F, deg C, K), current (A), fuel quantity (US gal, imp gal, L; lb and
// kg, by mass, with the fuel's density) and lateral acceleration (G, m/s2,
// ft/s2). Spellings are one where
// they differ only in case, spaces, dots, underscores and the degree sign
// ("deg F", "degF", "°F" and "F"; "kt" is "knots"). Portable.
#pragma once

#include <string>

namespace preview {

struct Unit {
    const char* name;      // as messages write it
    const char* quantity;  // "speed", as gauges/face_readings.h names the needles' quantities
    double scale, offset;  // a value v in this unit is v * scale + offset in the base unit
    const char* spellings; // the keys it is known by, space-separated (see unit_key)
    bool mass = false;     // fuel by mass (base kg), not by volume (base L)
};

// The unit a map or a log's units line writes, or null for one not known.
const Unit* find_unit(const std::string& written);

// A unit in one spelling (the key it is known by): lower case without
// spaces, dots, underscores and the degree sign; "" for one not known.
std::string unit_key(const std::string& unit);

// `value` in unit `from` said in unit `to` (both of one quantity); fuel by
// mass and by volume through `density`, kilograms a litre (NaN without one).
double convert(double value, const Unit& from, const Unit& to, double density = 0);

// The units of a quantity: "inHg, hPa, mbar, kPa, PSI or bar".
std::string units_of(const std::string& quantity);

}  // namespace preview
