#pragma once

#include <cstdint>

#include "module/records.h"

double __stdcall load_and_return(NeedleElement* needle);
uint32_t __stdcall cheapest_service(ElementHeader* element);
uint32_t __stdcall cheapest_service_with_value(ElementHeader* element, uint32_t value);
