#pragma once
// The passes over many observations are compiled twice on x86-64: for any such processor and
// for one with AVX2. Both take the same operations in the same order (no fused multiply-adds:
// the build turns contraction off), so a result does not depend on the machine it was computed
// on; the wider registers only take more observations at a time.
//
// A pass is a CURVALON_INLINE body with two callers, one marked CURVALON_AVX2, and the pass
// picks one of them through UseWidePasses(): CURVALON_BASELINE=1 in the environment makes a
// process take the versions for any processor, so that both can be run and compared on one
// machine. The passes still marked CURVALON_WIDE (the fit's factorisation and residual passes,
// the formulas evaluated together) are picked by the loader at start instead, from the
// processor alone: the variable does not reach them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CURVALON_NO_CLONES
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CURVALON_NO_CLONES
#endif

#if defined(__x86_64__) && defined(__gnu_linux__) && !defined(CURVALON_NO_CLONES)
#define CURVALON_HAVE_WIDE 1
#define CURVALON_AVX2 [[gnu::target("avx2")]]
#define CURVALON_WIDE __attribute__((target_clones("default", "avx2")))
#else
#define CURVALON_HAVE_WIDE 0
#define CURVALON_AVX2
#define CURVALON_WIDE
#endif

// The body of such a pass, and a helper of it: compiled into each version of its caller.
#define CURVALON_INLINE [[gnu::always_inline]] inline

namespace curvalon {

// True when the passes take their AVX2 versions: this build has them, the processor has AVX2
// and CURVALON_BASELINE is unset, empty or "0". Decided at the first call, for the process.
bool UseWidePasses();

}  // namespace curvalon
