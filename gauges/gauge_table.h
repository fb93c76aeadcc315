// The GaugeHeaders, in the order of the gauge table (gauges/gauge_list.h).
#pragma once

#include "gauges/gauge_list.h"
#include "module/records.h"

#define PELKAD_DECLARE_GAUGE(p) extern GaugeHeader p##_gauge;
PELKAD_GAUGE_LIST(PELKAD_DECLARE_GAUGE)
#undef PELKAD_DECLARE_GAUGE

// The gauge table's entries, as an initialiser list ends them: each
// GaugeHeader's address, then null.
#define PELKAD_GAUGE_TABLE_ENTRY(p) &p##_gauge,
#define PELKAD_GAUGE_TABLE {PELKAD_GAUGE_LIST(PELKAD_GAUGE_TABLE_ENTRY) nullptr}
