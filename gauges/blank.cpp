// "Blank": the cover plate for an empty instrument hole, entry 3 of the gauge
// table. One face, no needle, and the only element without a failure list.
//
//   blank_face
#include "module/builders.h"
#include "module/gauge_table.h"

namespace g = geometry;
using namespace records;

extern StaticImageElement blank_face;
extern ElementListRecord blank_root_list;
extern MouseAreaList blank_mouse_areas;

alignas(4) constinit char blank_name[] = "Blank";
alignas(8) constinit GaugeHeader blank_gauge =
    gauge_header(blank_name, blank_root_list.data(), 100, blank_mouse_areas.data());

alignas(4) constinit ElementListRecord blank_root_list = list_of(&blank_face.header);
alignas(8) constinit StaticImageElement blank_face = face(g::blank_face, &blank_gauge, nullptr, nullptr);

alignas(4) constinit MouseAreaList blank_mouse_areas = standard_mouse_areas;
