#pragma once
// Flush-to-zero and denormals-are-zero for the audio render thread. Denormal numbers in filter
// tails cost a hundred times the time of normal ones; every render callback turns them off at
// entry, so the chain's time per buffer does not depend on how quietly a tail rings out.
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace velmar::playback {

// Sets FTZ and DAZ for the calling thread for the life of the object and restores the previous
// mode afterwards. Cheap enough for every callback; no system call.
class ScopedDenormalFlush {
public:
    ScopedDenormalFlush() noexcept {
#if defined(__SSE__) || defined(__x86_64__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | FTZ_BIT | DAZ_BIT);
#elif defined(__aarch64__)
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        fpcr |= (uint64_t{1} << 24);  // FZ
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
    }
    ~ScopedDenormalFlush() {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(static_cast<unsigned int>(saved_));
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_));
#endif
    }
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr unsigned int FTZ_BIT = 0x8000;
    static constexpr unsigned int DAZ_BIT = 0x0040;
#endif
    uint64_t saved_ = 0;
};

}  // namespace velmar::playback
