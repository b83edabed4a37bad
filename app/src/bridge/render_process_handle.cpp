#include "bridge/render_process_handle.h"

namespace velmar::bridge {

void RenderProcessHandle::set(const std::shared_ptr<ChildProcess>& process) {
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        lock.unlock();
        if (process) process->terminateGroup();
        return;
    }
    process_ = process;
}

void RenderProcessHandle::terminate() {
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        process = std::move(process_);
    }
    stop_.request_stop();
    if (process) process->terminateGroup();
}

bool RenderProcessHandle::cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

}  // namespace velmar::bridge
