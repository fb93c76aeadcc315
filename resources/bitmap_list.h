// Every bitmap the module carries, in ascending order of identifier: the one
// list from which the resource script (resources/Pelkad.rc), the geometry's
// bitmap table (gauges/geometry.h), the artwork generator's tables
// (artwork/artwork.h), the face renderer (artwork/scenes/instrument.py) and
// the Makefile's needle list are all made.
//
//   FACE(id, file, width, height, print)     a face rendered from the print
//                                            layer `print` (e1_face is made
//                                            from the airspeed render)
//   NEEDLE(id, file, width, height, drawing) a needle the generator draws with
//                                            art::drawing()
//
// The bitmap's file is resources/bitmaps/<file>.bmp. Keep one row a line: the
// Makefile and instrument.py read the rows as text.
#pragma once

// clang-format off
#define PELKAD_BITMAP_LIST(FACE, NEEDLE) \
    FACE(0x1800, rpm_face, 296, 311, rpm_face)                 /* "RPM" face */ \
    NEEDLE(0x2000, rpm_needle, 90, 28, rpm_needle)             /* "RPM" needles */ \
    FACE(0x2100, mp_face, 302, 302, mp_face)                   /* "MP" face */ \
    NEEDLE(0x2200, mp_needle, 155, 50, speed_needle)           /* "MP" needle, same picture as 0x3200 */ \
    FACE(0x3100, as_face, 302, 352, as_face)                   /* "AS" face */ \
    NEEDLE(0x3200, as_speed_needle, 155, 50, speed_needle)     /* "AS" speed needle */ \
    FACE(0x4000, blank_face, 256, 256, blank_face)             /* "Blank" face */ \
    NEEDLE(0x6200, op_middle_needle, 135, 40, op_middle_needle) /* "op" middle-length needles */ \
    NEEDLE(0x7200, op_long_needle, 148, 40, op_long_needle)    /* "op" long needles */ \
    FACE(0x8100, e1_face, 302, 355, as_face)                   /* "e1" face */ \
    NEEDLE(0x8200, ball_needle, 347, 67, ball_needle)          /* slip-ball needle ("AS" and "e1") */ \
    FACE(0x9100, op_face, 499, 660, op_face)                   /* "op" face */ \
    NEEDLE(0x9200, op_short_needle, 123, 38, op_short_needle)  /* "op" short needles */
// clang-format on
