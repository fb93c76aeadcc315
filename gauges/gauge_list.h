// The module's gauges, in the order of its gauge table: the one list from
// which the GaugeHeaders' declarations (gauges/gauge_table.h), the gauge
// table inside `Linkage` (module/module.cpp), the geometry's gauge table
// (gauges/geometry.h), the record layout's gauge count (module/layout.h) and
// the sources the build compiles (gauges/CMakeLists.txt, one gauges/<p>.cpp
// per gauge) are all made.
//
//   GAUGE(p)   the gauge whose records are p_gauge, p_face, ... (gauges/p.cpp)
//
// Keep one gauge a line: the build reads the rows as text. Entry 0 comes
// first: the forwarding routines act on its face.
#pragma once

// clang-format off
#define PELKAD_GAUGE_LIST(GAUGE) \
    GAUGE(rpm)   /* "RPM", entry 0 */ \
    GAUGE(mp)    /* "MP" */ \
    GAUGE(as)    /* "AS" */ \
    GAUGE(blank) /* "Blank" */ \
    GAUGE(e1)    /* "e1" */ \
    GAUGE(op)    /* "op", the last */
// clang-format on
