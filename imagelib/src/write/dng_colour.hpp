// The colour description of a DNG file, derived from the capture mode's colour matrix of
// the reconstruction, so that a raw editor renders the camera's colours as our JPEG files
// do.
#pragma once

namespace oz {

struct DngColour {
  double colorMatrix[9];    // ColorMatrix1: XYZ to camera, row-major, under D65
  double asShotNeutral[3];  // AsShotNeutral: the camera values of a neutral grey
};

// cameraToRgb: row-major, output R', G', B' from camera R, G, B (the reconstruction's
// matrix). A matrix without an inverse, or one that turns some grey into no light, gets
// the plain sRGB description (camera values taken as linear sRGB).
DngColour dngColourFor(const double* cameraToRgb);

// The illuminant ColorMatrix1 is calibrated for: D65, as CalibrationIlluminant1 names it.
constexpr unsigned kCalibrationIlluminantD65 = 21;

}  // namespace oz
