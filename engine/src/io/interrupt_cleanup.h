#pragma once
// What an interrupted run must undo. The engine's temporary files (decoded inputs, outputs not
// yet renamed into place) and the decoder children it waits for are registered here while they
// exist. When SIGINT, SIGTERM or SIGHUP (a closed terminal, an ended login) arrives, one
// thread set aside for it kills and reaps the registered children, removes the registered
// files and ends the process with status 128 + the signal number. SIGKILL cannot be caught: decoder children still die with the
// engine (they ask the kernel for that themselves), but the files stay behind.
#include <sys/types.h>

#include <mutex>
#include <string>

namespace velmar::io {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and starts the thread that waits
// for them. A SIGHUP the engine was started ignoring (nohup) stays ignored.
// Call once, first thing in main, before any other thread exists: later threads inherit the
// blocked signals, so only that thread ever receives them. Without this call the registry is
// still kept and the signals keep their usual effect.
void install_interrupt_cleanup();

// Holds the interrupt cleanup off while it lives: a file or child created and registered under
// one guard is either seen by the cleanup or never comes to exist. Once the cleanup has begun
// it never lets go, so a thread that asks for a guard afterwards waits until the process ends.
// Keep a guard only around the creating call and its registration (no waiting on children).
class CleanupGuard {
public:
    CleanupGuard();
    CleanupGuard(const CleanupGuard&) = delete;
    CleanupGuard& operator=(const CleanupGuard&) = delete;

    void track_file(const std::string& path);
    void forget_file(const std::string& path) noexcept;
    void track_child(pid_t pid);
    void forget_child(pid_t pid) noexcept;

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace velmar::io
