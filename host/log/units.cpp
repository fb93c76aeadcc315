#include "host/log/units.h"

#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

namespace preview {

namespace {

// Exact by definition: the knot is 1852 m an hour, the foot 0.3048 m, the
// pound 0.45359237 kg (so the PSI 0.45359237 * 9.80665 / 0.0254^2 Pa), the
// inch of mercury 25.4 mm of a column of 13595.1 kg/m3 under standard
// gravity, 9.80665 m/s2 (3386.388640341 Pa), the US gallon 231 cubic inches
// (3.785411784 L), the imperial gallon 4.54609 L; the degree Fahrenheit 5/9
// of a kelvin, 32 deg F being 273.15 K.
constexpr double psi = 0.45359237 * 9.80665 / (0.0254 * 0.0254);

const Unit units[] = {
    {"knots", "speed", 1852.0 / 3600.0, 0, "knots knot kt kts kn"},
    {"mph", "speed", 0.44704, 0, "mph"},
    {"km/h", "speed", 1 / 3.6, 0, "km/h kph kmh"},
    {"ft/s", "speed", 0.3048, 0, "ft/s fps ft/sec"},
    {"m/s", "speed", 1, 0, "m/s"},
    {"inHg", "pressure", 3386.388640341, 0, "inhg hg"},
    {"hPa", "pressure", 100, 0, "hpa"},
    {"mbar", "pressure", 100, 0, "mbar mb"},
    {"kPa", "pressure", 1000, 0, "kpa"},
    {"PSI", "pressure", psi, 0, "psi"},
    {"bar", "pressure", 100000, 0, "bar"},
    {"% RPM", "rotation speed", 1, 0, "%rpm % percent"},
    {"rpm", "rotation speed", 0, 0, "rpm"},  // against the rated rpm a line gives
    {"deg F", "temperature", 5.0 / 9.0, 273.15 - 32 * 5.0 / 9.0, "degf f fahrenheit"},
    {"deg C", "temperature", 1, 273.15, "degc c celsius"},
    {"K", "temperature", 1, 0, "k kelvin"},
    {"A", "current", 1, 0, "a amp amps ampere amperes"},
    {"US gal", "fuel quantity", 3.785411784, 0, "usgal gal gals gallons"},
    {"imp gal", "fuel quantity", 4.54609, 0, "impgal ukgal"},
    {"L", "fuel quantity", 1, 0, "l liters litres ltr"},
    {"lb", "fuel quantity", 0.45359237, 0, "lb lbs", true},
    {"kg", "fuel quantity", 1, 0, "kg", true},
    {"G", "lateral acceleration", 9.80665, 0, "g"},
    {"m/s2", "lateral acceleration", 1, 0, "m/s2 m/s^2 m/s²"},
    {"ft/s2", "lateral acceleration", 0.3048, 0, "ft/s2 ft/s^2 ft/s²"},
};

std::string folded(const std::string& unit) {
    std::string k;
    for (size_t i = 0; i < unit.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(unit[i]);
        if (c == ' ' || c == '.' || c == '_') continue;
        if (c == 0xC2 && i + 1 < unit.size() && static_cast<unsigned char>(unit[i + 1]) == 0xB0) {  // the degree sign
            ++i;
            continue;
        }
        if (c == 0xB0) continue;  // the degree sign in the Windows code page, a map saved as ANSI
        k += char(std::tolower(c));
    }
    return k;
}

}  // namespace

const Unit* find_unit(const std::string& written) {
    const std::string k = folded(written);
    if (k.empty()) return nullptr;
    for (const Unit& u : units) {
        std::istringstream keys(u.spellings);
        for (std::string key; keys >> key;)
            if (folded(key) == k) return &u;
    }
    return nullptr;
}

std::string unit_key(const std::string& unit) {
    const Unit* u = find_unit(unit);
    return u ? folded(u->name) : "";
}

double convert(double value, const Unit& from, const Unit& to, double density) {
    double base = value * from.scale + from.offset;
    if (from.mass != to.mass) {
        if (!(density > 0)) return std::nan("");
        base = from.mass ? base / density : base * density;
    }
    return (base - to.offset) / to.scale;
}

std::string units_of(const std::string& quantity) {
    std::vector<std::string> names;
    for (const Unit& u : units)
        if (quantity == u.quantity) names.push_back(u.name);
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return s;
}

}  // namespace preview
