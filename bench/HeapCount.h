#pragma once
// Heap accounting for a whole benchmark program: replaces the global operator new and delete,
// so include it in exactly one file of a program. gHeapLive is the heap in use now, gHeapPeak
// the most since it was last set (set it to gHeapLive before the part to be measured).
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long long> gHeapLive{0};
inline std::atomic<long long> gHeapPeak{0};

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const long long now = gHeapLive += static_cast<long long>(malloc_usable_size(p));
    long long peak = gHeapPeak.load();
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    gHeapLive -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
