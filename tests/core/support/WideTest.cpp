// Which versions the passes over the observations take. The test command runs the tests of
// those passes once as the processor allows and once more with CURVALON_BASELINE=1; that
// second run must really take the versions for any processor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Wide.h"

namespace curvalon {
namespace {

TEST(WidePasses, TheBaselineWhenAskedTheProcessorsBestOtherwise) {
    const char* v = std::getenv("CURVALON_BASELINE");
    const bool asked = v && *v && std::string(v) != "0";
#if defined(__x86_64__) && CURVALON_HAVE_WIDE
    __builtin_cpu_init();
    EXPECT_EQ(UseWidePasses(), !asked && __builtin_cpu_supports("avx2"));
#else
    EXPECT_FALSE(UseWidePasses());
#endif
    if (asked) {
        EXPECT_FALSE(UseWidePasses());
    }
}

}  // namespace
}  // namespace curvalon
