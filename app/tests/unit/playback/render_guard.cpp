// Interposes the C library's allocation, lock, wait, file, sleep and write entry points for this
// test program and counts the calls a render thread makes inside a callback. The real allocation
// functions are glibc's exported __libc_ aliases, the writes go to the raw system call, and the
// real lock, wait, file and sleep functions are looked up once, behind this program, at start-up.
#include "render_guard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "playback/output/audio_output.h"

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
size_t _IO_fwrite(const void*, size_t, size_t, FILE*);
int _IO_fputs(const char*, FILE*);
}

namespace {

__attribute__((tls_model("initial-exec"))) thread_local bool inRender = false;

std::atomic<uint64_t> allocations{0}, frees{0}, locks{0}, writes{0}, files{0}, waits{0}, sleeps{0};

inline void count(std::atomic<uint64_t>& counter) {
    if (inRender) counter.fetch_add(1, std::memory_order_relaxed);
}

using MutexFunction = int (*)(pthread_mutex_t*);
using RwlockFunction = int (*)(pthread_rwlock_t*);
std::atomic<MutexFunction> realMutexLock{nullptr}, realMutexTrylock{nullptr};
std::atomic<RwlockFunction> realRdlock{nullptr}, realWrlock{nullptr};

template <typename Function>
Function real(std::atomic<Function>& slot, const char* name) {
    Function function = slot.load(std::memory_order_acquire);
    if (function == nullptr) {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        slot.store(function, std::memory_order_release);
    }
    return function;
}

using CondWaitFunction = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFunction = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using CondClockWaitFunction = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
using SemWaitFunction = int (*)(sem_t*);
using SemTimedWaitFunction = int (*)(sem_t*, const struct timespec*);
using SemClockWaitFunction = int (*)(sem_t*, clockid_t, const struct timespec*);
using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using FopenFunction = FILE* (*)(const char*, const char*);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using FreadFunction = size_t (*)(void*, size_t, size_t, FILE*);
using NanosleepFunction = int (*)(const struct timespec*, struct timespec*);
using ClockNanosleepFunction = int (*)(clockid_t, int, const struct timespec*, struct timespec*);
using UsleepFunction = int (*)(useconds_t);
using SleepFunction = unsigned (*)(unsigned);
using SyscallFunction = long (*)(long, ...);
std::atomic<CondWaitFunction> realCondWait{nullptr};
std::atomic<CondTimedWaitFunction> realCondTimedWait{nullptr};
std::atomic<CondClockWaitFunction> realCondClockWait{nullptr};
std::atomic<SemWaitFunction> realSemWait{nullptr};
std::atomic<SemTimedWaitFunction> realSemTimedWait{nullptr};
std::atomic<SemClockWaitFunction> realSemClockWait{nullptr};
std::atomic<OpenFunction> realOpen{nullptr}, realOpen64{nullptr};
std::atomic<OpenAtFunction> realOpenAt{nullptr};
std::atomic<FopenFunction> realFopen{nullptr};
std::atomic<ReadFunction> realRead{nullptr};
std::atomic<PreadFunction> realPread{nullptr};
std::atomic<FreadFunction> realFread{nullptr};
std::atomic<NanosleepFunction> realNanosleep{nullptr};
std::atomic<ClockNanosleepFunction> realClockNanosleep{nullptr};
std::atomic<UsleepFunction> realUsleep{nullptr};
std::atomic<SleepFunction> realSleep{nullptr};
std::atomic<SyscallFunction> realSyscall{nullptr};

__attribute__((constructor)) void resolveLocks() {
    real(realMutexLock, "pthread_mutex_lock");
    real(realMutexTrylock, "pthread_mutex_trylock");
    real(realRdlock, "pthread_rwlock_rdlock");
    real(realWrlock, "pthread_rwlock_wrlock");
    real(realCondWait, "pthread_cond_wait");
    real(realCondTimedWait, "pthread_cond_timedwait");
    real(realCondClockWait, "pthread_cond_clockwait");
    real(realSemWait, "sem_wait");
    real(realSemTimedWait, "sem_timedwait");
    real(realSemClockWait, "sem_clockwait");
    real(realOpen, "open");
    real(realOpen64, "open64");
    real(realOpenAt, "openat");
    real(realFopen, "fopen");
    real(realRead, "read");
    real(realPread, "pread");
    real(realFread, "fread");
    real(realNanosleep, "nanosleep");
    real(realClockNanosleep, "clock_nanosleep");
    real(realUsleep, "usleep");
    real(realSleep, "sleep");
    real(realSyscall, "syscall");
}

// The mode argument of an open that creates a file.
mode_t openMode(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

void enter() { inRender = true; }
void leave() { inRender = false; }

}  // namespace

extern "C" {

void* malloc(size_t size) {
    count(allocations);
    return __libc_malloc(size);
}
void free(void* pointer) {
    if (pointer != nullptr) count(frees);
    __libc_free(pointer);
}
void* calloc(size_t count_, size_t size) {
    count(allocations);
    return __libc_calloc(count_, size);
}
void* realloc(void* pointer, size_t size) {
    count(allocations);
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    count(allocations);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count(allocations);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count(allocations);
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    count(locks);
    return real(realMutexLock, "pthread_mutex_lock")(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    count(locks);
    return real(realMutexTrylock, "pthread_mutex_trylock")(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    count(locks);
    return real(realRdlock, "pthread_rwlock_rdlock")(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    count(locks);
    return real(realWrlock, "pthread_rwlock_wrlock")(lock);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    count(waits);
    return real(realCondWait, "pthread_cond_wait")(condition, mutex);
}
int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until) {
    count(waits);
    return real(realCondTimedWait, "pthread_cond_timedwait")(condition, mutex, until);
}
int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                           const struct timespec* until) {
    count(waits);
    return real(realCondClockWait, "pthread_cond_clockwait")(condition, mutex, clock, until);
}
int sem_wait(sem_t* semaphore) {
    count(waits);
    return real(realSemWait, "sem_wait")(semaphore);
}
int sem_timedwait(sem_t* semaphore, const struct timespec* until) {
    count(waits);
    return real(realSemTimedWait, "sem_timedwait")(semaphore, until);
}
int sem_clockwait(sem_t* semaphore, clockid_t clock, const struct timespec* until) {
    count(waits);
    return real(realSemClockWait, "sem_clockwait")(semaphore, clock, until);
}
// The C++ library's atomic waits (std::counting_semaphore, std::atomic::wait) reach the kernel
// through syscall(SYS_futex, ...): a futex wait counts, every other call passes unseen.
long syscall(long number, ...) {
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a) argument = va_arg(arguments, long);
    va_end(arguments);
    if (number == SYS_futex) {
        const long operation = a[1] & FUTEX_CMD_MASK;
        if (operation == FUTEX_WAIT || operation == FUTEX_WAIT_BITSET) count(waits);
    }
    return real(realSyscall, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int open(const char* path, int flags, ...) {
    count(files);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = openMode(flags, arguments);
    va_end(arguments);
    return real(realOpen, "open")(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    count(files);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = openMode(flags, arguments);
    va_end(arguments);
    return real(realOpen64, "open64")(path, flags, mode);
}
int openat(int folder, const char* path, int flags, ...) {
    count(files);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = openMode(flags, arguments);
    va_end(arguments);
    return real(realOpenAt, "openat")(folder, path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
    count(files);
    return real(realFopen, "fopen")(path, mode);
}
ssize_t read(int fd, void* data, size_t size) {
    count(files);
    return real(realRead, "read")(fd, data, size);
}
ssize_t pread(int fd, void* data, size_t size, off_t offset) {
    count(files);
    return real(realPread, "pread")(fd, data, size, offset);
}
size_t fread(void* data, size_t size, size_t n, FILE* stream) {
    count(files);
    return real(realFread, "fread")(data, size, n, stream);
}

int nanosleep(const struct timespec* duration, struct timespec* remaining) {
    count(sleeps);
    return real(realNanosleep, "nanosleep")(duration, remaining);
}
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining) {
    count(sleeps);
    return real(realClockNanosleep, "clock_nanosleep")(clock, flags, duration, remaining);
}
int usleep(useconds_t microseconds) {
    count(sleeps);
    return real(realUsleep, "usleep")(microseconds);
}
unsigned sleep(unsigned seconds) {
    count(sleeps);
    return real(realSleep, "sleep")(seconds);
}

ssize_t write(int fd, const void* data, size_t size) {
    count(writes);
    return syscall(SYS_write, fd, data, size);
}
ssize_t writev(int fd, const struct iovec* vectors, int n) {
    count(writes);
    return syscall(SYS_writev, fd, vectors, n);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    count(writes);
    return syscall(SYS_pwrite64, fd, data, size, offset);
}
size_t fwrite(const void* data, size_t size, size_t n, FILE* stream) {
    count(writes);
    return _IO_fwrite(data, size, n, stream);
}
int fputs(const char* text, FILE* stream) {
    count(writes);
    return _IO_fputs(text, stream);
}
int fprintf(FILE* stream, const char* format, ...) {
    count(writes);
    va_list arguments;
    va_start(arguments, format);
    const int result = vfprintf(stream, format, arguments);
    va_end(arguments);
    return result;
}

}  // extern "C"

namespace velmar::playback::testing {

void installRenderGuard() {
    RenderProbe::enter.store(&enter);
    RenderProbe::leave.store(&leave);
}

void removeRenderGuard() {
    RenderProbe::enter.store(nullptr);
    RenderProbe::leave.store(nullptr);
}

RenderViolations renderViolations() {
    return {allocations.load(), frees.load(), locks.load(), writes.load(), files.load(), waits.load(), sleeps.load()};
}

void resetRenderViolations() {
    allocations = 0;
    frees = 0;
    locks = 0;
    writes = 0;
    files = 0;
    waits = 0;
    sleeps = 0;
}

void enterRenderForTest() { enter(); }
void leaveRenderForTest() { leave(); }

}  // namespace velmar::playback::testing
