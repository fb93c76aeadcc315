#pragma once

#include <array>
#include <cstdint>

#include "module/records.h"

inline constexpr int yardstick_copies = 12;
extern const std::array<ValueCallback, yardstick_copies> load_and_return_copies;

uint32_t __stdcall cheapest_service(ElementHeader* element);
uint32_t __stdcall cheapest_service_with_value(ElementHeader* element, uint32_t value);
