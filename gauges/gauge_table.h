// The six GaugeHeaders, in the order of the gauge table.
#pragma once

#include "module/records.h"

extern GaugeHeader rpm_gauge;
extern GaugeHeader mp_gauge;
extern GaugeHeader as_gauge;
extern GaugeHeader blank_gauge;
extern GaugeHeader e1_gauge;
extern GaugeHeader op_gauge;
