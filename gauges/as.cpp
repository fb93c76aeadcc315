// "AS": the airspeed indicator with its slip ball, entry 2 of the gauge table.
// The ball is a needle too: a long, mostly surround strip that hangs from a
// pivot at the gauge's top edge and swings the ball through the painted tube.
//
//   as_face -> as_ball_needle -> as_speed_needle
#include "module/builders.h"
#include "module/clamp.h"
#include "module/gauge_table.h"

namespace g = geometry;
using namespace records;

double __stdcall as_ball_needle_cb(NeedleElement* needle);
double __stdcall as_speed_needle_cb(NeedleElement* needle);

extern StaticImageElement as_face;
extern NeedleElement as_ball_needle;
extern NeedleElement as_speed_needle;
extern ElementListRecord as_root_list;
extern ElementListRecord as_face_next;
extern ElementListRecord as_ball_needle_next;
extern FailureList as_failures;
extern MouseAreaList as_mouse_areas;

alignas(4) constinit char as_name[] = "AS";
alignas(8) constinit GaugeHeader as_gauge =
    gauge_header(as_name, as_root_list.data(), 100, as_mouse_areas.data());

alignas(4) constinit ElementListRecord as_root_list = list_of(&as_face.header);
alignas(8) constinit StaticImageElement as_face =
    face(g::as_face, &as_gauge, as_face_next.data(), as_failures.data());

alignas(4) constinit ElementListRecord as_face_next = list_of(&as_ball_needle.header);
alignas(8) constinit std::array as_ball_needle_calibration = calibration<3>(g::as_ball_needle);
alignas(8) constinit NeedleElement as_ball_needle =
    needle(g::as_ball_needle, &as_gauge, as_ball_needle_next.data(), as_failures.data(),
           as_ball_needle_calibration.data(), as_ball_needle_cb);

alignas(4) constinit ElementListRecord as_ball_needle_next = list_of(&as_speed_needle.header);
alignas(8) constinit std::array as_speed_needle_calibration = calibration<5>(g::as_speed_needle);
alignas(8) constinit NeedleElement as_speed_needle =
    needle(g::as_speed_needle, &as_gauge, nullptr, as_failures.data(),
           as_speed_needle_calibration.data(), as_speed_needle_cb);

alignas(4) constinit FailureList as_failures = standard_failures;
alignas(4) constinit MouseAreaList as_mouse_areas = standard_mouse_areas;

double __stdcall as_ball_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::as_ball_needle.lower, g::as_ball_needle.upper);
}

double __stdcall as_speed_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::as_speed_needle.lower, g::as_speed_needle.upper);
}
