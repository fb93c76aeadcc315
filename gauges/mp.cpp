// "MP": the manifold pressure gauge, entry 1 of the gauge table.
//
//   mp_face -> mp_needle
#include "module/builders.h"
#include "module/clamp.h"
#include "module/gauge_table.h"

namespace g = geometry;
using namespace records;

double __stdcall mp_needle_cb(NeedleElement* needle);

extern StaticImageElement mp_face;
extern NeedleElement mp_needle;
extern ElementListRecord mp_root_list;
extern ElementListRecord mp_face_next;
extern FailureList mp_failures;
extern MouseAreaList mp_mouse_areas;

alignas(4) constinit char mp_name[] = "MP";
alignas(8) constinit GaugeHeader mp_gauge =
    gauge_header(mp_name, mp_root_list.data(), 100, mp_mouse_areas.data());

alignas(4) constinit ElementListRecord mp_root_list = list_of(&mp_face.header);
alignas(8) constinit StaticImageElement mp_face =
    face(g::mp_face, &mp_gauge, mp_face_next.data(), mp_failures.data());

alignas(4) constinit ElementListRecord mp_face_next = list_of(&mp_needle.header);
alignas(8) constinit std::array mp_needle_calibration = calibration<5>(g::mp_needle);
alignas(8) constinit NeedleElement mp_needle =
    needle(g::mp_needle, &mp_gauge, nullptr, mp_failures.data(), mp_needle_calibration.data(),
           mp_needle_cb);

alignas(4) constinit FailureList mp_failures = standard_failures;
alignas(4) constinit MouseAreaList mp_mouse_areas = standard_mouse_areas;

double __stdcall mp_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::mp_needle.lower, g::mp_needle.upper);
}
