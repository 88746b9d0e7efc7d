#pragma once
// The passes over many observations are compiled twice on x86-64: for any such processor and
// for one with AVX2, which the loader picks when the program starts. Both take the same
// operations in the same order (no fused multiply-adds: the build turns contraction off), so a
// result does not depend on the machine it was computed on; the wider registers only take
// more observations at a time.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CURVALON_NO_CLONES
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CURVALON_NO_CLONES
#endif

#if defined(__x86_64__) && defined(__gnu_linux__) && !defined(CURVALON_NO_CLONES)
#define CURVALON_WIDE __attribute__((target_clones("default", "avx2")))
#else
#define CURVALON_WIDE
#endif

// A helper of such a pass, compiled into each version of its caller.
#define CURVALON_INLINE [[gnu::always_inline]] inline
