// A gauge's records and value callbacks, emitted from its geometry entry.
//
//   PELKAD_GAUGE(op, PELKAD_OP_CHAIN)
//
// in gauges/op.cpp defines, from geometry::op_gauge and the chain written in
// gauges/geometry.h, every record of the "op" gauge as a named constinit
// object and every needle's callback as a named __stdcall function:
//
//   op_name             the gauge_name string
//   op_gauge            GaugeHeader; default_size from the geometry
//   op_root_list        ElementList holding the face
//   op_face             StaticImageElement
//   for each needle N of the chain, in order:
//     N_list            ElementList holding N (the previous element's next_elements)
//     N_calibration     CalibrationPoint table, the geometry's rows
//     N                 NeedleElement
//   op_failures         the gauge's copy of the standard failure list
//   op_mouse_areas      the gauge's copy of the standard mouse-area list
//   N_cb                each needle's value callback, the clamp rule to the
//                       needle's bounds
//
// The records are written in that order, each name string just ahead of its
// header, GaugeHeaders, elements and tables on 8-byte boundaries, lists on
// 4-byte ones. PELKAD_GAUGE_WITHOUT_FAILURES is the same without the failure
// list, for the one gauge whose elements carry none.
//
// One gauge per source file: the macros define helpers private to the file
// that tie each needle to its gauge and to the next element of the chain.
#pragma once

#include <array>
#include <cstddef>

#include "gauges/builders.h"
#include "gauges/clamp.h"
#include "gauges/gauge_table.h"
#include "gauges/geometry.h"

namespace records {

// A gauge name as a NUL-terminated character array.
template <std::size_t N>
consteval std::array<char, N> name_chars(const char* name) {
    std::array<char, N> a{};
    for (std::size_t i = 0; i + 1 < N; ++i) a[i] = name[i];
    return a;
}
consteval std::size_t name_size(const char* name) {
    std::size_t n = 0;
    while (name[n]) ++n;
    return n + 1;
}

// Bytes of a cache line: where each value callback starts.
inline constexpr int callback_alignment = 64;

// Not constexpr: reaching it stops the compile.
void needle_is_not_in_this_gauge();

// Position of a needle in its gauge's chain.
consteval int chain_index(const geometry::Gauge& g, const geometry::Needle& n) {
    for (int i = 0; i < g.needle_count; ++i)
        if (g.needles[i] == &n) return i;
    needle_is_not_in_this_gauge();
    return -1;
}

}  // namespace records

#define PELKAD_NEEDLE_DECLARATIONS(n)               \
    double __stdcall n##_cb(NeedleElement* needle); \
    extern NeedleElement n;                         \
    extern records::ElementListRecord n##_list;

#define PELKAD_LIST_ADDRESS(n) n##_list.data(),

#define PELKAD_NEEDLE_RECORDS(n)                                                                         \
    alignas(layout::element_list::alignment) constinit records::ElementListRecord n##_list =             \
        records::list_of(&n.header);                                                                     \
    alignas(layout::calibration_point::alignment) constinit std::array n##_calibration =                 \
        records::calibration<geometry::n.row_count>(geometry::n);                                        \
    alignas(layout::needle::alignment) constinit NeedleElement n =                                       \
        records::needle(geometry::n, this_gauge(), list_after(records::chain_index(this_geometry(), geometry::n)), \
                        this_failures(), n##_calibration.data(), n##_cb);

// Each callback starts a cache line of its own (records::callback_alignment):
// two callbacks sharing a line run slower than one alone by where they lie,
// whatever their code.
#define PELKAD_NEEDLE_CALLBACK(n)                                                                     \
    __attribute__((aligned(records::callback_alignment))) double __stdcall n##_cb(NeedleElement* needle) { \
        return clamp_source(needle, geometry::n.lower, geometry::n.upper);                          \
    }

// Declarations, and the file's helpers: the gauge's geometry, its header,
// its failure list, and the list holding the element after chain position k
// (-1 for the face); null after the last.
#define PELKAD_GAUGE_PROLOGUE(p, CHAIN, FAILURES)                                                         \
    extern GaugeHeader p##_gauge;                                                                          \
    extern records::ElementListRecord p##_root_list;                                                       \
    extern StaticImageElement p##_face;                                                                    \
    extern records::MouseAreaList p##_mouse_areas;                                                         \
    CHAIN(PELKAD_NEEDLE_DECLARATIONS)                                                                      \
    namespace {                                                                                            \
    consteval const geometry::Gauge& this_geometry() { return geometry::p##_gauge; }                       \
    consteval GaugeHeader* this_gauge() { return &p##_gauge; }                                             \
    consteval FailureEntry* this_failures() { return FAILURES; }                                           \
    consteval ElementList* list_after(int k) {                                                             \
        ElementList* lists[] = {CHAIN(PELKAD_LIST_ADDRESS) nullptr};                                       \
        return lists[k + 1];                                                                               \
    }                                                                                                      \
    }                                                                                                      \
    alignas(layout::gauge_header::name_alignment) constinit std::array p##_name =                        \
        records::name_chars<records::name_size(geometry::p##_gauge.name)>(geometry::p##_gauge.name);       \
    alignas(layout::gauge_header::alignment) constinit GaugeHeader p##_gauge = records::gauge_header(      \
        p##_name.data(), p##_root_list.data(), geometry::p##_gauge.default_size, p##_mouse_areas.data()); \
    alignas(layout::element_list::alignment) constinit records::ElementListRecord p##_root_list =          \
        records::list_of(&p##_face.header);                                                                \
    alignas(layout::static_image::alignment) constinit StaticImageElement p##_face =                       \
        records::face(*geometry::p##_gauge.face, &p##_gauge, list_after(-1), this_failures());             \
    CHAIN(PELKAD_NEEDLE_RECORDS)

#define PELKAD_MOUSE_AREAS(p) \
    alignas(4) constinit records::MouseAreaList p##_mouse_areas = records::standard_mouse_areas;

#define PELKAD_GAUGE(p, CHAIN)                                                              \
    static_assert(geometry::p##_gauge.has_failures, #p " has no failure list");             \
    extern records::FailureList p##_failures;                                               \
    PELKAD_GAUGE_PROLOGUE(p, CHAIN, p##_failures.data())                                    \
    alignas(4) constinit records::FailureList p##_failures = records::standard_failures;   \
    PELKAD_MOUSE_AREAS(p)                                                                   \
    CHAIN(PELKAD_NEEDLE_CALLBACK)

#define PELKAD_GAUGE_WITHOUT_FAILURES(p, CHAIN)                                          \
    static_assert(!geometry::p##_gauge.has_failures, #p " has a failure list");          \
    PELKAD_GAUGE_PROLOGUE(p, CHAIN, nullptr)                                             \
    PELKAD_MOUSE_AREAS(p)                                                                \
    CHAIN(PELKAD_NEEDLE_CALLBACK)
