// "RPM": the dual tachometer. Entry 0 of the gauge table, so its face is the
// root element that every forwarding routine hands to the host.
//
//   rpm_face -> rpm_r_needle -> rpm_e_needle
#include "module/builders.h"
#include "module/clamp.h"
#include "module/gauge_table.h"

namespace g = geometry;
using namespace records;

double __stdcall rpm_r_needle_cb(NeedleElement* needle);
double __stdcall rpm_e_needle_cb(NeedleElement* needle);

extern StaticImageElement rpm_face;
extern NeedleElement rpm_r_needle;
extern NeedleElement rpm_e_needle;
extern ElementListRecord rpm_root_list;
extern ElementListRecord rpm_face_next;
extern ElementListRecord rpm_r_needle_next;
extern FailureList rpm_failures;
extern MouseAreaList rpm_mouse_areas;

alignas(4) constinit char rpm_name[] = "RPM";
alignas(8) constinit GaugeHeader rpm_gauge =
    gauge_header(rpm_name, rpm_root_list.data(), 100, rpm_mouse_areas.data());

alignas(4) constinit ElementListRecord rpm_root_list = list_of(&rpm_face.header);
alignas(8) constinit StaticImageElement rpm_face =
    face(g::rpm_face, &rpm_gauge, rpm_face_next.data(), rpm_failures.data());

alignas(4) constinit ElementListRecord rpm_face_next = list_of(&rpm_r_needle.header);
alignas(8) constinit std::array rpm_r_needle_calibration = calibration<3>(g::rpm_r_needle);
alignas(8) constinit NeedleElement rpm_r_needle =
    needle(g::rpm_r_needle, &rpm_gauge, rpm_r_needle_next.data(), rpm_failures.data(),
           rpm_r_needle_calibration.data(), rpm_r_needle_cb);

alignas(4) constinit ElementListRecord rpm_r_needle_next = list_of(&rpm_e_needle.header);
alignas(8) constinit std::array rpm_e_needle_calibration = calibration<3>(g::rpm_e_needle);
alignas(8) constinit NeedleElement rpm_e_needle =
    needle(g::rpm_e_needle, &rpm_gauge, nullptr, rpm_failures.data(),
           rpm_e_needle_calibration.data(), rpm_e_needle_cb);

alignas(4) constinit FailureList rpm_failures = standard_failures;
alignas(4) constinit MouseAreaList rpm_mouse_areas = standard_mouse_areas;

double __stdcall rpm_r_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::rpm_r_needle.lower, g::rpm_r_needle.upper);
}

double __stdcall rpm_e_needle_cb(NeedleElement* needle) {
    return clamp_source(needle, g::rpm_e_needle.lower, g::rpm_e_needle.upper);
}
