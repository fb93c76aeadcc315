// A small avionics data log with its column map, and the same moments as
// token values: the metadata line, the units line, padded names, leading
// rows before the engine starts, blank cells and a clock that steps back
// two seconds. Shared by the reader's tests and the command line's.
#pragma once

namespace test {

inline constexpr const char* avionics_log =
    "#log_info, log_version=\"1.00\", airframe_name=\"Test single\"\r\n"
    "#yyy-mm-dd, hh:mm:ss, hh:mm,    kt,    rpm,     Hg,     G,  deg F, volts\r\n"
    "  Lcl Date, Lcl Time, UTCOfst,   IAS, E1 RPM, E1 MAP, LatAc, E1 OilT, volt1\r\n"
    "2026-05-01, 09:59:58,  -06:00,   0.0,       ,       ,  0.00,        ,  12.3\r\n"
    "2026-05-01, 09:59:59,  -06:00,   0.0,       ,       ,  0.00,        ,  12.3\r\n"
    "2026-05-01, 10:00:00,  -06:00,   0.0,   1620,      9,  0.00,      60,  14.1\r\n"
    "2026-05-01, 10:00:01,  -06:00,  20.0,   2160,     20, -0.25,     180,      \r\n"
    "2026-05-01, 10:00:02,  -06:00,      ,   2700,     25, 0.125,   212.5,  14.1\r\n"
    "2026-05-01, 10:00:00,  -06:00,  60.0,       ,     30,  0.25,     245,  14.1\r\n"
    "2026-05-01, 10:00:01,  -06:00, 100.0,   2700,     30,  0.50,     260,  14.1\r\n";

inline constexpr const char* avionics_map =
    "# the test log's columns\n"
    "AS airspeed          = IAS      knots\n"
    "RPM E column         = \"E1 RPM\" rpm rated 2700 readings - - - - - - - 0   # 0 rpm at rest\n"
    "MP manifold pressure = \"E1 MAP\" inHg\n"
    "AS slip ball         = LatAc    G readings -0.25 0 0.25\n"
    "op oil temperature   = \"E1 OilT\" deg F\n";

// The kept rows as token values, worked out by hand from the face readings:
// 1620 rpm of 2700 is 60 % RPM and 2160 rpm 80 %, on the E column's rows
// and graduation; 9 and 20 inHg and 20, 60 and 100 knots are rows' marks;
// the ball's 0.125 G halfway to the left end (-127). The band's first mark,
// 75 deg F, at gauge pixel (306.5, 304), bears 331.106 degrees from the
// pivot, 11.429 of the 43.209 degrees from row 0 to the 8000 row; 180 deg F
// is the white mark, 12.5 pixels right of the 8000 row's ray, at 10809.2828
// (9.556 degrees, 6.669 of the 19.904 from the 8000 row to 16384). 60 deg F
// goes on below the 75 mark along that scale, 15/105 of the 38.449 degrees
// from 75 to 180: at 5.936 degrees from row 0, 1099.04154;
// 212.5 halfway from it to 245 (16384); 260 deg F and 0.5 G held at the
// readings' ends. The row after 10:00:02 stands at 3 s, not at 0.
inline constexpr const char* avionics_as_tokens =
    "time,61,625,156,69,147\n"
    "0,0,60,4910,0,1099.0415379619003\n"
    "1,20,80,11468,127,10809.282756301134\n"
    "2,20,100,13920,-63.5,13596.641378150567\n"
    "3,60,100,16384,-127,16384\n"
    "4,100,100,16384,-127,16384\n";

}  // namespace test
