// "Blank": the cover plate for an empty instrument hole, entry 3 of the gauge
// table. One face, no needle, and the only element without a failure list.
// Its records and callbacks come from its entry in gauges/geometry.h.
#include "gauges/gauge_records.h"

PELKAD_GAUGE_WITHOUT_FAILURES(blank, PELKAD_BLANK_CHAIN)
