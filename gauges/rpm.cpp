// "RPM": the dual tachometer. Entry 0 of the gauge table, so its face is the
// root element that every forwarding routine hands to the host.
// Its records and callbacks come from its entry in gauges/geometry.h.
#include "gauges/gauge_records.h"

PELKAD_GAUGE(rpm, PELKAD_RPM_CHAIN)
