#pragma once
// VELMAR_LIVE_KERNEL marks a per-sample function of the live chain that the compiler builds twice,
// for any x86-64 and for AVX, the loader taking the AVX build where the processor runs it (the
// choice is made once, when the program is loaded). The AVX build's three-operand instructions
// spare most of the register copies the two-operand ones need; the target adds no FMA and every
// operation keeps its own rounding, so both builds give the same bits.
//
// Sanitized builds take the one plain build: the loader runs the choice while it relocates the
// program, before a sanitizer's runtime is ready for the instrumented chooser. Elsewhere the mark
// stands for nothing.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VELMAR_LIVE_KERNEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VELMAR_LIVE_KERNEL_SANITIZED 1
#endif
#endif

// VELMAR_LIVE_WIDE_KERNEL marks one whose lanes run eight at a time: it is built for AVX2 besides,
// whose 32-byte integer operations take the eight lanes' masks in one register where AVX splits
// them in two. Again no FMA, so every build gives the same bits.
#if defined(__x86_64__) && !defined(VELMAR_LIVE_KERNEL_SANITIZED)
#define VELMAR_LIVE_KERNEL __attribute__((target_clones("avx", "default")))
#define VELMAR_LIVE_WIDE_KERNEL __attribute__((target_clones("avx2", "avx", "default")))
#else
#define VELMAR_LIVE_KERNEL
#define VELMAR_LIVE_WIDE_KERNEL
#endif
