// The seven routines that every GaugeHeader carries. Each calls one host
// service with the first gauge's root element.
#pragma once

#include <cstdint>

uint32_t __stdcall forward_service_24();
uint32_t __stdcall forward_service_25(uint32_t value);
uint32_t __stdcall forward_service_26();
uint32_t __stdcall forward_service_27();
uint32_t __stdcall forward_service_28(uint32_t value);
uint32_t __stdcall forward_service_29();
uint32_t __stdcall forward_service_31();
