// Constant builders for the gauge records, so that each gauge source states
// only what is its own: its geometry, its links and its callbacks. Everything
// here runs at compile time; the records are constant-initialised.
#pragma once

#include <array>
#include <cstddef>

#include "gauges/geometry.h"
#include "module/forwarding.h"
#include "module/records.h"

namespace records {

// The braces make a coordinate conversion that could lose range a compile error.
inline constexpr PixelPoint pixel(geometry::Point p) { return {p.x, p.y}; }

// Filled by position, so the order has to follow the fields of GaugeRoutines; note the step from
// 29 to 31.
inline constexpr GaugeRoutines forwarding_routines{
    forward_service_24, forward_service_25, forward_service_26, forward_service_27,
    forward_service_28, forward_service_29, forward_service_31};

// The record keeps the pointers as given. Since a consteval result may point only to objects with
// static storage, the name, list and mouse areas have to be such objects.
consteval GaugeHeader gauge_header(char* name, ElementList* root, uint32_t default_size,
                                   MouseArea* mouse_areas) {
    // The braces zero whatever is not set below, unless the field has a default of its own.
    GaugeHeader h{};
    h.header_version = header_version_value;
    h.gauge_name = name;
    h.elements = root;
    h.routines = forwarding_routines;
    h.default_size = default_size;
    h.mouse_areas = mouse_areas;
    return h;
}

// The position is the same for every face; only the resource comes from `f`.
consteval StaticImageElement face(const geometry::Face& f, GaugeHeader* gauge,
                                  ElementList* next, FailureEntry* failures) {
    StaticImageElement e{};
    e.header.element_type = element_static_image;
    e.header.resource_id = f.resource_id;
    e.header.position = pixel(geometry::face_position);
    e.header.offset = {0, 0};
    e.header.gauge = gauge;
    e.header.next_elements = next;
    e.header.failures = failures;
    e.header.image_flags = face_image_flags;
    return e;
}

consteval NeedleElement needle(const geometry::Needle& n, GaugeHeader* gauge, ElementList* next,
                               FailureEntry* failures, CalibrationPoint* calibration,
                               ValueCallback callback) {
    NeedleElement e{};
    e.header.element_type = element_needle;
    e.header.resource_id = n.resource_id;
    e.header.position = pixel(n.pivot);
    e.header.offset = pixel(n.offset);
    e.header.gauge = gauge;
    e.header.next_elements = next;
    e.header.failures = failures;
    e.header.image_flags = needle_image_flags;
    e.source.token = n.token;
    e.calibration = calibration;
    // The count comes from the geometry, not from the table passed in, so `calibration` has to
    // hold at least row_count entries. Building it with calibration<N> below ensures that.
    e.calibration_count = static_cast<uint32_t>(n.row_count);
    e.max_turn_rate = max_turn_rate_value;
    e.value_cb = callback;
    return e;
}

// Not constexpr: reaching it stops the compile.
void calibration_table_size_differs_from_geometry();

template <std::size_t N>
consteval std::array<CalibrationPoint, N> calibration(const geometry::Needle& n) {
    // A parameter is no constant expression even in a consteval function, so static_assert cannot
    // test it. The call is evaluated only on a mismatch: N = 5 with 6 rows does not compile.
    if (N != static_cast<std::size_t>(n.row_count)) calibration_table_size_differs_from_geometry();
    std::array<CalibrationPoint, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = CalibrationPoint{pixel(n.rows[i].point), n.rows[i].value, 0.0};
    return table;
}

using ElementListRecord = std::array<ElementList, element_list_entries>;

// Holds one element and a null entry after it; any further entries are null too.
consteval ElementListRecord list_of(ElementHeader* element) { return {element, nullptr}; }

// The standard failure list: key 20 action 2, key 10 action 1, then the end.
using FailureList = std::array<FailureEntry, 3>;
// The outer braces are for std::array, the next for the array inside it. The list is const while
// the builders take FailureEntry*, so a gauge needs a copy of its own that is not const.
inline constexpr FailureList standard_failures{{{20, 2, 0}, {10, 1, 0}, {0, 0, 0}}};

// The standard mouse-area list; its closing record keeps cursor -1.
using MouseAreaList = std::array<MouseArea, 3>;
// Const as well, so gauge_header, which takes MouseArea*, needs a copy that can be changed.
inline constexpr MouseAreaList standard_mouse_areas{{
    {1, {0, 0, 0, 0}, -1, 43814, 0, 0, nullptr, nullptr},
    {3, {0, 0, 0, 0}, -1, 0, 0, 0, nullptr, nullptr},
    {0, {0, 0, 0, 0}, -1, 0, 0, 0, nullptr, nullptr},
}};

}  // namespace records
