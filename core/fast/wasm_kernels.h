#pragma once
// The kernels of the WebAssembly build that Highway's targets there cannot give at speed
// (wasm_kernels.cpp): the disc span's samples, the lens indices and the pixel values.
#include <cstdint>

#include "core/fast/vector_kernels.h"

namespace sphere::fast {

void shadeDiscSpanWasm(DiscSpan& span);

void lensIndicesWasm(std::int32_t radius, std::int16_t y, std::int32_t xLast,
                     std::int32_t* indices);

void pixelValuesWasm(const std::int32_t* sums, std::int32_t count, std::int16_t* values);

}  // namespace sphere::fast
