// "op": the engine cluster, six edgewise meters on one photographed panel.
// Entry 5, the last, of the gauge table. Each needle turns about a pivot below
// its window so that only the bar at its far end shows; the two fuel needles
// read the same token through tables and callbacks of their own.
//
//   op_face -> op_cht_needle -> op_amps_needle -> op_lower_fuel_needle
//           -> op_oil_temp_needle -> op_upper_fuel_needle -> op_oil_press_needle
#include "module/builders.h"
#include "module/clamp.h"
#include "module/gauge_table.h"

namespace g = geometry;
using namespace records;

double __stdcall op_cht_needle_cb(NeedleElement* needle);
double __stdcall op_amps_needle_cb(NeedleElement* needle);
double __stdcall op_lower_fuel_needle_cb(NeedleElement* needle);
double __stdcall op_oil_temp_needle_cb(NeedleElement* needle);
double __stdcall op_upper_fuel_needle_cb(NeedleElement* needle);
double __stdcall op_oil_press_needle_cb(NeedleElement* needle);

extern StaticImageElement op_face;
extern NeedleElement op_cht_needle;
extern NeedleElement op_amps_needle;
extern NeedleElement op_lower_fuel_needle;
extern NeedleElement op_oil_temp_needle;
extern NeedleElement op_upper_fuel_needle;
extern NeedleElement op_oil_press_needle;
extern ElementListRecord op_root_list;
extern ElementListRecord op_face_next;
extern ElementListRecord op_cht_needle_next;
extern ElementListRecord op_amps_needle_next;
extern ElementListRecord op_lower_fuel_needle_next;
extern ElementListRecord op_oil_temp_needle_next;
extern ElementListRecord op_upper_fuel_needle_next;
extern FailureList op_failures;
extern MouseAreaList op_mouse_areas;

alignas(4) constinit char op_name[] = "op";
alignas(8) constinit GaugeHeader op_gauge =
    gauge_header(op_name, op_root_list.data(), 100, op_mouse_areas.data());

alignas(4) constinit ElementListRecord op_root_list = list_of(&op_face.header);
alignas(8) constinit StaticImageElement op_face =
    face(g::op_face, &op_gauge, op_face_next.data(), op_failures.data());

alignas(4) constinit ElementListRecord op_face_next = list_of(&op_cht_needle.header);
alignas(8) constinit std::array op_cht_needle_calibration = calibration<3>(g::op_cht_needle);
alignas(8) constinit NeedleElement op_cht_needle =
    needle(g::op_cht_needle, &op_gauge, op_cht_needle_next.data(), op_failures.data(),
           op_cht_needle_calibration.data(), op_cht_needle_cb);

alignas(4) constinit ElementListRecord op_cht_needle_next = list_of(&op_amps_needle.header);
alignas(8) constinit std::array op_amps_needle_calibration = calibration<2>(g::op_amps_needle);
alignas(8) constinit NeedleElement op_amps_needle =
    needle(g::op_amps_needle, &op_gauge, op_amps_needle_next.data(), op_failures.data(),
           op_amps_needle_calibration.data(), op_amps_needle_cb);

alignas(4) constinit ElementListRecord op_amps_needle_next = list_of(&op_lower_fuel_needle.header);
alignas(8) constinit std::array op_lower_fuel_needle_calibration =
    calibration<2>(g::op_lower_fuel_needle);
alignas(8) constinit NeedleElement op_lower_fuel_needle =
    needle(g::op_lower_fuel_needle, &op_gauge, op_lower_fuel_needle_next.data(),
           op_failures.data(), op_lower_fuel_needle_calibration.data(), op_lower_fuel_needle_cb);

alignas(4) constinit ElementListRecord op_lower_fuel_needle_next =
    list_of(&op_oil_temp_needle.header);
alignas(8) constinit std::array op_oil_temp_needle_calibration =
    calibration<3>(g::op_oil_temp_needle);
alignas(8) constinit NeedleElement op_oil_temp_needle =
    needle(g::op_oil_temp_needle, &op_gauge, op_oil_temp_needle_next.data(), op_failures.data(),
           op_oil_temp_needle_calibration.data(), op_oil_temp_needle_cb);

alignas(4) constinit ElementListRecord op_oil_temp_needle_next =
    list_of(&op_upper_fuel_needle.header);
alignas(8) constinit std::array op_upper_fuel_needle_calibration =
    calibration<3>(g::op_upper_fuel_needle);
alignas(8) constinit NeedleElement op_upper_fuel_needle =
    needle(g::op_upper_fuel_needle, &op_gauge, op_upper_fuel_needle_next.data(),
           op_failures.data(), op_upper_fuel_needle_calibration.data(), op_upper_fuel_needle_cb);

alignas(4) constinit ElementListRecord op_upper_fuel_needle_next =
    list_of(&op_oil_press_needle.header);
alignas(8) constinit std::array op_oil_press_needle_calibration =
    calibration<2>(g::op_oil_press_needle);
alignas(8) constinit NeedleElement op_oil_press_needle =
    needle(g::op_oil_press_needle, &op_gauge, nullptr, op_failures.data(),
           op_oil_press_needle_calibration.data(), op_oil_press_needle_cb);

alignas(4) constinit FailureList op_failures = standard_failures;
alignas(4) constinit MouseAreaList op_mouse_areas = standard_mouse_areas;

double __stdcall op_cht_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::op_cht_needle.lower, g::op_cht_needle.upper);
}

double __stdcall op_amps_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::op_amps_needle.lower, g::op_amps_needle.upper);
}

double __stdcall op_lower_fuel_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::op_lower_fuel_needle.lower, g::op_lower_fuel_needle.upper);
}

double __stdcall op_oil_temp_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::op_oil_temp_needle.lower, g::op_oil_temp_needle.upper);
}

double __stdcall op_upper_fuel_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::op_upper_fuel_needle.lower, g::op_upper_fuel_needle.upper);
}

double __stdcall op_oil_press_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::op_oil_press_needle.lower, g::op_oil_press_needle.upper);
}
