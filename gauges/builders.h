// Constant builders for the gauge records: each turns a gauge's geometry and
// its links into one record. Everything here runs at compile time; the
// records are constant-initialised.
#pragma once

#include <array>
#include <cstddef>

#include "gauges/geometry.h"
#include "module/forwarding.h"
#include "module/records.h"

namespace records {

inline constexpr PixelPoint pixel(geometry::Point p) { return {p.x, p.y}; }

// The initialisers bind by position, so their order must follow the members of GaugeRoutines; the
// numbering skips 30. Each header built below gets this same set.
inline constexpr GaugeRoutines forwarding_routines{
    forward_service_24, forward_service_25, forward_service_26, forward_service_27,
    forward_service_28, forward_service_29, forward_service_31};

// The record stores only addresses, so the name, root list and mouse areas must be objects with
// static storage, as the gauge macros define them.
consteval GaugeHeader gauge_header(char* name, ElementList* root, uint32_t default_size,
                                   MouseArea* mouse_areas) {
    GaugeHeader h{};
    h.header_version = layout::header_version;
    h.gauge_name = name;
    h.elements = root;
    h.routines = forwarding_routines;
    h.default_size = default_size;
    h.mouse_areas = mouse_areas;
    return h;
}

consteval StaticImageElement face(const geometry::Face& f, GaugeHeader* gauge,
                                  ElementList* next, FailureEntry* failures) {
    StaticImageElement e{};
    e.header.element_type = layout::element_static_image;
    e.header.resource_id = f.resource_id;
    // One position serves all faces; gauges/faces.h subtracts the same constant to turn gauge
    // pixels into face pixels.
    e.header.position = pixel(geometry::face_position);
    e.header.offset = {layout::face_offset_x, layout::face_offset_y};
    e.header.gauge = gauge;
    // Links the face to the list holding the chain's first needle, or null when the gauge has no
    // needle, as with the cover plate.
    e.header.next_elements = next;
    e.header.failures = failures;
    e.header.image_flags = layout::face_image_flags;
    return e;
}

consteval NeedleElement needle(const geometry::Needle& n, GaugeHeader* gauge, ElementList* next,
                               FailureEntry* failures, CalibrationPoint* calibration,
                               ValueCallback callback) {
    NeedleElement e{};
    e.header.element_type = layout::element_needle;
    e.header.resource_id = n.resource_id;
    e.header.position = pixel(n.pivot);
    e.header.offset = pixel(n.offset);
    e.header.gauge = gauge;
    e.header.next_elements = next;
    e.header.failures = failures;
    e.header.image_flags = layout::needle_image_flags;
    e.source.token = n.token;
    e.calibration = calibration;
    // The count comes from the geometry, not from the table behind the pointer; the size check in
    // calibration() keeps the two equal.
    e.calibration_count = static_cast<uint32_t>(n.row_count);
    e.max_turn_rate = layout::max_turn_rate;
    e.value_cb = callback;
    return e;
}

// Not constexpr: reaching it stops the compile.
void calibration_table_size_differs_from_geometry();

// N has to be a template argument because a function parameter cannot size the array; callers pass
// the needle's own row_count for it.
template <std::size_t N>
consteval std::array<CalibrationPoint, N> calibration(const geometry::Needle& n) {
    // The call is evaluated only on a mismatch, where it is not a constant expression and so fails
    // the build.
    if (N != static_cast<std::size_t>(n.row_count)) calibration_table_size_differs_from_geometry();
    std::array<CalibrationPoint, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = CalibrationPoint{pixel(n.rows[i].point), n.rows[i].value, 0.0};
    return table;
}

using ElementListRecord = std::array<ElementList, element_list_entries>;

// The null entry ends the list. A list holds one element, and the chain continues through that
// element's next_elements.
consteval ElementListRecord list_of(ElementHeader* element) { return {element, nullptr}; }

// The standard failure list: key 20 action 2, key 10 action 1, then the end.
using FailureList = std::array<FailureEntry, layout::failure_list_entries>;
consteval FailureList failure_list() {
    FailureList l{};
    for (uint32_t i = 0; i < l.size(); ++i) l[i] = {layout::standard_failures[i].key, layout::standard_failures[i].action, 0};
    return l;
}
// Serves as the constant source: each gauge with failures initialises its own writable copy from
// it.
inline constexpr FailureList standard_failures = failure_list();

// The standard mouse-area list; its closing record keeps cursor -1.
using MouseAreaList = std::array<MouseArea, layout::mouse_area_list_entries>;
consteval MouseAreaList mouse_area_list() {
    MouseAreaList l{};
    // The closing record passes through the same loop, which is why it carries the same cursor as
    // the others.
    for (uint32_t i = 0; i < l.size(); ++i)
        l[i] = {layout::standard_mouse_areas[i].kind, {0, 0, 0, 0}, layout::mouse_cursor,
                layout::standard_mouse_areas[i].help_id, 0, 0, nullptr, nullptr};
    return l;
}
inline constexpr MouseAreaList standard_mouse_areas = mouse_area_list();

}  // namespace records
