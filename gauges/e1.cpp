// "e1": the airspeed dial without tube or speed needle, carrying a slip ball
// whose needle points up from the dial so that the ball rides above the
// gauge's top edge. Entry 4 of the gauge table.
// Its records and callbacks come from its entry in gauges/geometry.h.
#include "gauges/gauge_records.h"

PELKAD_GAUGE(e1, PELKAD_E1_CHAIN)
