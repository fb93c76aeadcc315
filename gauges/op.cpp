// "op": the engine cluster, six edgewise meters on one photographed panel.
// Entry 5, the last, of the gauge table. Each needle turns about a pivot below
// its window so that only the bar at its far end shows; the two fuel needles
// read the same token through tables and callbacks of their own.
// Its records and callbacks come from its entry in gauges/geometry.h.
#include "gauges/gauge_records.h"

PELKAD_GAUGE(op, PELKAD_OP_CHAIN)
