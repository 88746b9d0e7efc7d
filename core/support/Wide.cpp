/*
 * Decides once per process, from CURVALON_BASELINE and the processor, whether the AVX2 versions of
 * the passes run.
 */
#include "support/Wide.h"

#include <cstdlib>
#include <cstring>

namespace curvalon {

bool UseWidePasses() {
    static const bool wide = [] {
#if CURVALON_HAVE_WIDE
        const char* baseline = std::getenv("CURVALON_BASELINE");
        // Any non-empty value other than "0" (for example "false") forces the versions for any
        // processor.
        if (baseline && *baseline && std::strcmp(baseline, "0") != 0) return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    }();
    return wide;
}

}  // namespace curvalon
