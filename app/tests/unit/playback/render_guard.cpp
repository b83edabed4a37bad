// Interposes the C library's allocation, lock and write entry points for this test program and
// counts the calls a render thread makes inside a callback. The real allocation functions are
// glibc's exported __libc_ aliases, the writes go to the raw system call, and the real lock
// functions are looked up once, behind this program, at start-up.
#include "render_guard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

std::atomic<uint64_t> allocations{0}, frees{0}, locks{0}, writes{0};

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

__attribute__((constructor)) void resolveLocks() {
    real(realMutexLock, "pthread_mutex_lock");
    real(realMutexTrylock, "pthread_mutex_trylock");
    real(realRdlock, "pthread_rwlock_rdlock");
    real(realWrlock, "pthread_rwlock_wrlock");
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
    return {allocations.load(), frees.load(), locks.load(), writes.load()};
}

void resetRenderViolations() {
    allocations = 0;
    frees = 0;
    locks = 0;
    writes = 0;
}

void enterRenderForTest() { enter(); }
void leaveRenderForTest() { leave(); }

}  // namespace velmar::playback::testing
