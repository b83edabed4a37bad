#pragma once
// The caller's hold on a running engine child, so that another thread can cancel it.
//
// An engine call hands its child to the handle right after the start (`set`, passed as the
// call's register callback); `terminate` may come from any thread before, during or after
// that. A handle cancelled before its process arrived ends that process at once.
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "bridge/child_process.h"

namespace velmar::bridge {

// Receives the running child of an engine call, on the calling thread, before any output is read.
using RegisterProcess = std::function<void(const std::shared_ptr<ChildProcess>&)>;

class RenderProcessHandle {
public:
    // Stores the running process; when the handle was already cancelled it terminates the
    // process at once instead.
    void set(const std::shared_ptr<ChildProcess>& process);

    // Marks the handle cancelled, takes the stored process out and asks it to end (SIGTERM;
    // for a child leading its own process group, the whole group, then SIGKILL after 2 s).
    void terminate();
    // Whether terminate() was called; the worker checks it between steps of its own.
    bool cancelled();
    // Stopped by terminate(): a render answered by the long-lived worker has no process of its
    // own to end, so it listens to this instead.
    std::stop_token stopToken() const { return stop_.get_token(); }

private:
    std::mutex mutex_;
    bool cancelled_ = false;
    std::shared_ptr<ChildProcess> process_;
    std::stop_source stop_;
};

}  // namespace velmar::bridge
