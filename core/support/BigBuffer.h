#pragma once
// Arrays of one double per observation. With a million observations each is 8 MB; touched for
// the first time in 4 KB pages it costs thousands of page faults on every run. Arrays of 4 MB
// and more are placed on 2 MB boundaries and offered to the kernel for large pages, which
// takes a few faults instead.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace curvalon {

template <class T>
struct BigBufferAllocator {
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t{4} << 20;
    static constexpr std::size_t kAlign = std::size_t{2} << 20;

    BigBufferAllocator() noexcept = default;
    template <class U>
    BigBufferAllocator(const BigBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLarge) return std::allocator<T>().allocate(n);
        const std::size_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
        void* p = std::aligned_alloc(kAlign, rounded);
        if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(p, rounded, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#endif
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kLarge) std::allocator<T>().deallocate(p, n);
        else std::free(p);
    }

    template <class U>
    bool operator==(const BigBufferAllocator<U>&) const noexcept {
        return true;
    }
};

using TBigVector = std::vector<double, BigBufferAllocator<double>>;

}  // namespace curvalon
