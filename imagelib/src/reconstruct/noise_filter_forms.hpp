// The ways the mosaic noise filter (noise_filter.cpp) can be computed, so that the tests
// can compare every way this processor offers against a plain per-site form. All ways give
// the same bytes for every mosaic and every threshold table; ifn_mosaic_noise_filter takes
// the fastest one available.
#pragma once

#include <cstdint>

#include "reconstruct/processor_features.hpp"

namespace oz::mosaic {

// SSE2: sixteen sites at a time; AVX2: thirty-two.
using NoiseForm = VectorForm;
inline bool noiseFormAvailable(NoiseForm form) { return vectorFormAvailable(form); }

// ifn_mosaic_noise_filter computed the given way, which must be available.
int32_t noiseFilterIn(NoiseForm form, uint8_t* destination, const uint8_t* source, const uint8_t* thresholds,
                      int32_t width, int32_t height);

}  // namespace oz::mosaic
