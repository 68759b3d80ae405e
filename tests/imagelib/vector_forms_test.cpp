// The one choice of vector forms: every stage's form tests loop over the forms the
// processor runs, so that list must hold every form this machine has, or a form would go
// untested without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "reconstruct/vector_forms.hpp"

namespace {

using oz::VectorForm;

bool listed(VectorForm form) {
  const auto forms = oz::formsThisProcessorRuns();
  return std::find(forms.begin(), forms.end(), form) != forms.end();
}

TEST(VectorForms, EveryFormThisMachineHasIsListedForTheTests) {
  EXPECT_TRUE(listed(VectorForm::kPlain));
  EXPECT_TRUE(listed(VectorForm::kSse2));
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  EXPECT_EQ(listed(VectorForm::kAvx2), bool(__builtin_cpu_supports("avx2")));
#endif
}

TEST(VectorForms, NamesAreTheOnesTheOverrideTakes) {
  for (VectorForm form : {VectorForm::kPlain, VectorForm::kSse2, VectorForm::kAvx2}) {
    VectorForm named = VectorForm::kPlain;
    ASSERT_TRUE(oz::vectorFormNamed(oz::vectorFormName(form), &named)) << oz::vectorFormName(form);
    EXPECT_EQ(named, form);
  }
  const std::pair<const char*, VectorForm> spelled[] = {
      {"plain", VectorForm::kPlain}, {"sse2", VectorForm::kSse2}, {"avx2", VectorForm::kAvx2}};
  for (const auto& [name, form] : spelled) {
    VectorForm named = VectorForm::kPlain;
    EXPECT_TRUE(oz::vectorFormNamed(name, &named) && named == form) << name;
  }
  for (const char* wrong : {"", "SSE2", "avx", "avx512", "none", "sse2 "}) {
    VectorForm named = VectorForm::kPlain;
    EXPECT_FALSE(oz::vectorFormNamed(wrong, &named)) << "'" << wrong << "'";
  }
}

TEST(VectorForms, TheProcessTakesTheForcedFormOrTheFastest) {
  const char* forced = std::getenv("OZ_FORM");
  VectorForm expected = oz::processorRuns(VectorForm::kAvx2) ? VectorForm::kAvx2 : VectorForm::kSse2;
  if (forced != nullptr && *forced != '\0') {
    ASSERT_TRUE(oz::vectorFormNamed(forced, &expected)) << forced;
  }
  EXPECT_EQ(oz::chosenVectorForm(), expected);
  EXPECT_EQ(oz::chosenVectorForm(), expected);  // and the same ever after
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// A form that cannot be had is never quietly replaced: the process stops and says why. The
// decision is made once, so it is watched in a fresh process that makes it first.
TEST(VectorFormsDeathTest, AnUnknownForcedFormStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* before = std::getenv("OZ_FORM");
  const std::string saved = before != nullptr ? before : "";
  setenv("OZ_FORM", "avx3", 1);
  EXPECT_DEATH(oz::chosenVectorForm(), "OZ_FORM=avx3: not a vector form");
  if (before != nullptr) {
    setenv("OZ_FORM", saved.c_str(), 1);
  } else {
    unsetenv("OZ_FORM");
  }
}
#endif

}  // namespace
