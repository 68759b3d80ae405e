// The one choice of vector forms for the whole library. A stage that has vector code comes
// in up to three forms that give the same bytes: plain (C++ only, whatever the compiler
// makes of it for the build's baseline), SSE2 (16-byte vectors, the baseline of both build
// targets: x86-64, and i686 built with -msse2) and AVX2 (32-byte vectors and the fused
// multiply-adds that come with them, compiled beside the rest with target attributes). The
// form is decided once per process, from the processor, and every stage runs in it:
//
//   OZ_FORM unset or empty   the fastest form the processor runs (AVX2, else SSE2)
//   OZ_FORM=plain|sse2|avx2  that form, for the golden table and the benchmarks; a name
//                            that is not a form, or a form the processor cannot run, ends
//                            the process with a message on stderr (never a quiet fallback)
//
// Forms of each stage (a form in parentheses is the one the stage runs in its place, because
// the stage has nothing of its own there):
//
//   stage                        plain                 sse2             avx2
//   noise filter                 site by site          16 sites         32 sites
//   interpolation                site by site          16 columns       32 columns
//   interleave, split, grey      plain loops           (plain)          loops built for AVX2
//   red/blue exchange            plain loop            16 pixels        (sse2)
//   colour matrix                exact doubles         4 pixels         8 pixels
//   colour matrix from planes    exact doubles         16 pixels        8 pixels
//   chroma: transforms           per pixel             16 pixels        32 pixels
//   chroma: closing, opening     site by site          16 sites         32 sites
//   chroma: edge map             column by column      16 columns       32 columns
//   chroma: averaging            stepped walks         16 lanes         32 lanes
//   adjustment                   per pixel, doubles    16 pixels        32 pixels
//
// Recipe for a new form of a stage, or a changed stage:
//   1. Write the form beside the others in the stage's file; the vector operations it needs
//      come from vector_ops.hpp (add any that are missing there, not in the stage), and AVX2
//      code carries OZ_WITH_AVX2 (or sits between the target pragmas, as the noise filter's).
//   2. Add it to the stage's switch on VectorForm, whose function takes the form as its
//      first argument (noiseFilterIn, colourMatrixIn, chromaDenoiseIn, adjustImageIn ...);
//      the stage's entry point passes chosenVectorForm(). Update the table above.
//   3. The stage's tests already run every form the processor runs (formsThisProcessorRuns)
//      against their independent expectation, and the golden table runs whole conversions
//      once per forced form in every build; both must pass unchanged.
//   A new kind of form (a wider instruction set) is a new VectorForm value, its name in
//   vector_forms.cpp, its processor check in processorRuns, and one more golden test per
//   build in tests/golden/CMakeLists.txt.
#pragma once

#include <vector>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#define OZ_HAS_AVX2_FORM 1
#define OZ_WITH_AVX2 __attribute__((target("avx2")))
// Fused multiply-adds, which every processor that runs the AVX2 form has (processorRuns
// asks for both): only for code that calls them explicitly, since the compiler may fuse
// the plain products and sums of code compiled with them.
#define OZ_WITH_AVX2_FMA __attribute__((target("avx2,fma")))
// Everything between the two is compiled as AVX2 code: for a kernel whose row code is one
// file included once in each form's namespace.
#if defined(__clang__)
#define OZ_BEGIN_AVX2_FUNCTIONS _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define OZ_END_AVX2_FUNCTIONS _Pragma("clang attribute pop")
#else
#define OZ_BEGIN_AVX2_FUNCTIONS _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define OZ_END_AVX2_FUNCTIONS _Pragma("GCC pop_options")
#endif
#else
#define OZ_HAS_AVX2_FORM 0
#endif

namespace oz {

enum class VectorForm {
  kPlain,
  kSse2,
  kAvx2,
};

// "plain", "sse2", "avx2": the names OZ_FORM takes.
const char* vectorFormName(VectorForm form);
// False when `name` is not one of the names above.
bool vectorFormNamed(const char* name, VectorForm* form);

// Whether this build has the form and this processor can run it.
bool processorRuns(VectorForm form);
// Every form the processor runs, plain first: the tests compare each of them.
std::vector<VectorForm> formsThisProcessorRuns();

// The form of this process: decided on the first call (see above) and the same ever after.
VectorForm chosenVectorForm();

}  // namespace oz
