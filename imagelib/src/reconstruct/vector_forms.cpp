// The decision behind chosenVectorForm (vector_forms.hpp). The processor is asked once;
// the result is a function-local constant, so concurrent first calls (several converters
// on several threads) see one decision.
#include "reconstruct/vector_forms.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oz {

namespace {

constexpr const char* kFormVariable = "OZ_FORM";

VectorForm decideVectorForm() {
  const char* requested = std::getenv(kFormVariable);
  // An empty value counts as unset. Only AVX2 needs asking about here, because processorRuns
  // accepts SSE2 unconditionally; plain runs only when requested by name.
  if (requested == nullptr || *requested == '\0')
    return processorRuns(VectorForm::kAvx2) ? VectorForm::kAvx2 : VectorForm::kSse2;
  // Left unset until vectorFormNamed succeeds; the abort on failure keeps it from being read
  // before then.
  VectorForm form;
  if (!vectorFormNamed(requested, &form)) {
    std::fprintf(stderr, "%s=%s: not a vector form (plain, sse2 or avx2)\n", kFormVariable, requested);
    std::abort();
  }
  // A valid name is not enough: with "avx2" on a processor that has AVX2 but not FMA, the name
  // matches and the process still ends here.
  if (!processorRuns(form)) {
    std::fprintf(stderr, "%s=%s: this processor cannot run the %s form\n", kFormVariable, requested, requested);
    std::abort();
  }
  return form;
}

}  // namespace

const char* vectorFormName(VectorForm form) {
  switch (form) {
    case VectorForm::kPlain: return "plain";
    case VectorForm::kSse2: return "sse2";
    case VectorForm::kAvx2: return "avx2";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "?";
}

// Compares against vectorFormName, so each spelling lives in one place. The match is exact and
// case-sensitive ("AVX2" fails), and on false *form is left untouched.
bool vectorFormNamed(const char* name, VectorForm* form) {
  for (VectorForm candidate : {VectorForm::kPlain, VectorForm::kSse2, VectorForm::kAvx2}) {
    if (std::strcmp(name, vectorFormName(candidate)) == 0) {
      *form = candidate;
      return true;
    }
  }
  return false;
}

bool processorRuns(VectorForm form) {
  switch (form) {
    case VectorForm::kPlain:
    case VectorForm::kSse2: return true;  // the baseline of every build target
    case VectorForm::kAvx2:
#if OZ_HAS_AVX2_FORM
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
      // In such a build the automatic choice is therefore SSE2.
      return false;
#endif
  }
  return false;
}

std::vector<VectorForm> formsThisProcessorRuns() {
  std::vector<VectorForm> forms;
  // The order of this list is the order of the result, which always holds at least plain and SSE2.
  for (VectorForm form : {VectorForm::kPlain, VectorForm::kSse2, VectorForm::kAvx2})
    if (processorRuns(form)) forms.push_back(form);
  return forms;
}

VectorForm chosenVectorForm() {
  // The environment is read during this initialisation only, so changing OZ_FORM afterwards has no
  // effect.
  static const VectorForm form = decideVectorForm();
  return form;
}

}  // namespace oz
