// The ways the colour matrix (colour_matrix.cpp) can be computed, so that the tests can
// compare every way this processor offers against the plain per-pixel form. All ways give
// the same bytes for every picture and every matrix; ifn_colour_matrix takes the fastest
// one available.
#pragma once

#include <cstdint>

namespace oz::colour {

enum class MatrixForm {
  kExact,  // every output from the double products, one pixel at a time
  kSse2,   // single-precision estimate with a proven error bound, four pixels at a time
  kAvx2,   // the same estimate, eight pixels at a time (only where the processor has AVX2)
};

bool matrixFormAvailable(MatrixForm form);

// ifn_colour_matrix computed the given way (which must be available). The estimating
// forms fall back to the exact one for a whole call whose matrix they cannot bound (a
// coefficient not finite, or products that could reach 2^24) and for every output that
// their estimate leaves in doubt.
int32_t colourMatrixIn(MatrixForm form, uint8_t* picture, const double* matrix, int32_t rows, int32_t columns);

}  // namespace oz::colour
