// "MP": the manifold pressure gauge, entry 1 of the gauge table.
// Its records and callbacks come from its entry in gauges/geometry.h.
#include "gauges/gauge_records.h"

PELKAD_GAUGE(mp, PELKAD_MP_CHAIN)
