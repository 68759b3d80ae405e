// Which vector forms of the reconstruction stages this compiler can build, and which of
// them the processor runs. SSE2 is the baseline of both targets (x86-64, and i686 built
// with -msse2); wider forms are compiled alongside it with target attributes and chosen at
// run time. Every form of a stage gives the same bytes; the tests run each one available.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
#define OZ_HAS_AVX2_FORM 1
#define OZ_HAS_SSSE3_FORM 1
#define OZ_WITH_AVX2 __attribute__((target("avx2")))
#else
#define OZ_HAS_AVX2_FORM 0
#define OZ_HAS_SSSE3_FORM 0
#endif

namespace oz {

inline bool processorHasAvx2() {
#if OZ_HAS_AVX2_FORM
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The two vector widths most stages come in: SSE2, which every build target has, and AVX2.
enum class VectorForm {
  kSse2,
  kAvx2,  // only where the processor has AVX2
};

inline bool vectorFormAvailable(VectorForm form) { return form == VectorForm::kSse2 || processorHasAvx2(); }
inline VectorForm fastestVectorForm() { return processorHasAvx2() ? VectorForm::kAvx2 : VectorForm::kSse2; }

inline bool processorHasSsse3() {
#if OZ_HAS_SSSE3_FORM
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

}  // namespace oz
