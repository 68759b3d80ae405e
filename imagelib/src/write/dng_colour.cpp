// How ColorMatrix1 and AsShotNeutral follow from the reconstruction's colour matrix M.
//
// The reconstruction takes the camera's red, green and blue c (linear in light as far as
// the pipeline is concerned) to output colours o = M c; those are linear sRGB (primaries
// of ITU-R BT.709, white D65), which the tone curve afterwards only encodes. sRGB's
// matrix S (IEC 61966-2-1) takes linear sRGB to CIE XYZ, so the camera reaches XYZ as
//     XYZ = S M c.
// DNG's ColorMatrix1 goes the other way, from XYZ to camera values, for the illuminant
// CalibrationIlluminant1 names (D65 here, the white of S):
//     ColorMatrix1 = (S M)^-1 = M^-1 S^-1.
// The D65 white, XYZ_w = S (1, 1, 1), then lands on the camera values
//     n = ColorMatrix1 XYZ_w = M^-1 (1, 1, 1),
// which the reconstruction renders as neutral grey (M n = (1, 1, 1)): that is
// AsShotNeutral. Where every row of M sums to 1, n is (1, 1, 1); the mode 4 matrix, whose
// red row sums to 1.07984, gives a grey less red in the camera, as its pictures show.
// Both are scaled by 1 / max(n), so that the white's largest camera value is 1, the
// normalisation raw readers expect of ColorMatrix1.
#include "write/dng_colour.hpp"

#include <algorithm>
#include <cmath>

namespace oz {

namespace {

// Linear sRGB to XYZ, D65, as the sRGB standard gives it to four places.
const double kSrgbToXyz[9] = {0.4124, 0.3576, 0.1805,  //
                              0.2126, 0.7152, 0.0722,  //
                              0.0193, 0.1192, 0.9505};

void multiply(const double* a, const double* b, double* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

// The adjugate over the determinant; false when the matrix has no usable inverse.
bool invert(const double* m, double* out) {
  const double cofactor[9] = {
      m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
      m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
  };
  const double determinant = m[0] * cofactor[0] + m[1] * cofactor[3] + m[2] * cofactor[6];
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12) return false;
  for (int i = 0; i < 9; ++i) out[i] = cofactor[i] / determinant;
  return true;
}

// The plain sRGB description: camera values taken as linear sRGB.
DngColour srgbColour() {
  DngColour colour{};
  invert(kSrgbToXyz, colour.colorMatrix);
  for (double& n : colour.asShotNeutral) n = 1.0;
  return colour;
}

}  // namespace

DngColour dngColourFor(const double* cameraToRgb) {
  double cameraToXyz[9];
  multiply(kSrgbToXyz, cameraToRgb, cameraToXyz);
  DngColour colour{};
  if (!invert(cameraToXyz, colour.colorMatrix)) return srgbColour();

  double neutral[3];
  for (int r = 0; r < 3; ++r) {
    const double* row = colour.colorMatrix + 3 * r;
    const double* s = kSrgbToXyz;
    neutral[r] = row[0] * (s[0] + s[1] + s[2]) + row[1] * (s[3] + s[4] + s[5]) + row[2] * (s[6] + s[7] + s[8]);
  }
  // A matrix that takes some camera grey to no light at all or below has no neutral a
  // reader could balance to.
  if (!(std::min({neutral[0], neutral[1], neutral[2]}) > 0.0)) return srgbColour();
  const double largest = std::max({neutral[0], neutral[1], neutral[2]});
  for (double& v : colour.colorMatrix) v /= largest;
  for (int i = 0; i < 3; ++i) colour.asShotNeutral[i] = neutral[i] / largest;
  return colour;
}

}  // namespace oz
