// "AS": the airspeed indicator with its slip ball, entry 2 of the gauge table.
// The ball is a needle too: a long, mostly surround strip that hangs from a
// pivot at the gauge's top edge and swings the ball through the painted tube.
// Its records and callbacks come from its entry in gauges/geometry.h.
#include "gauges/gauge_records.h"

PELKAD_GAUGE(as, PELKAD_AS_CHAIN)
