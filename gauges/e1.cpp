// "e1": the airspeed dial without tube or speed needle, carrying a slip ball
// whose needle points up from the dial so that the ball rides above the
// gauge's top edge. Entry 4 of the gauge table; default size 200.
//
//   e1_face -> e1_ball_needle
#include "module/builders.h"
#include "module/clamp.h"
#include "module/gauge_table.h"

namespace g = geometry;
using namespace records;

double __stdcall e1_ball_needle_cb(NeedleElement* needle);

extern StaticImageElement e1_face;
extern NeedleElement e1_ball_needle;
extern ElementListRecord e1_root_list;
extern ElementListRecord e1_face_next;
extern FailureList e1_failures;
extern MouseAreaList e1_mouse_areas;

alignas(4) constinit char e1_name[] = "e1";
alignas(8) constinit GaugeHeader e1_gauge =
    gauge_header(e1_name, e1_root_list.data(), 200, e1_mouse_areas.data());

alignas(4) constinit ElementListRecord e1_root_list = list_of(&e1_face.header);
alignas(8) constinit StaticImageElement e1_face =
    face(g::e1_face, &e1_gauge, e1_face_next.data(), e1_failures.data());

alignas(4) constinit ElementListRecord e1_face_next = list_of(&e1_ball_needle.header);
alignas(8) constinit std::array e1_ball_needle_calibration = calibration<3>(g::e1_ball_needle);
alignas(8) constinit NeedleElement e1_ball_needle =
    needle(g::e1_ball_needle, &e1_gauge, nullptr, e1_failures.data(),
           e1_ball_needle_calibration.data(), e1_ball_needle_cb);

alignas(4) constinit FailureList e1_failures = standard_failures;
alignas(4) constinit MouseAreaList e1_mouse_areas = standard_mouse_areas;

double __stdcall e1_ball_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::e1_ball_needle.lower, g::e1_ball_needle.upper);
}
