#pragma once
// A guard for the render thread, built into one test program: while a thread is inside a render
// callback (between the render probe's enter and leave), every allocation, free, lock, write, file
// open or read, wait (condition variable, semaphore, futex) and sleep it makes is counted. The
// program interposes malloc and its relatives, the pthread locks and waits, the semaphore waits,
// the file and sleep functions; the counts are read by the tests.
#include <cstdint>

namespace velmar::playback::testing {

struct RenderViolations {
    uint64_t allocations = 0;
    uint64_t frees = 0;
    uint64_t locks = 0;
    uint64_t writes = 0;
    uint64_t files = 0;   // opens and reads
    uint64_t waits = 0;   // condition variables, semaphores, futex waits
    uint64_t sleeps = 0;
    uint64_t total() const { return allocations + frees + locks + writes + files + waits + sleeps; }
};

// Installs the probe hooks (every callback of every backend is watched from now on).
void installRenderGuard();
void removeRenderGuard();
RenderViolations renderViolations();
void resetRenderViolations();
// Marks the calling thread as inside a render callback (for the guard's own self-test).
void enterRenderForTest();
void leaveRenderForTest();

}  // namespace velmar::playback::testing
