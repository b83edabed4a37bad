#include "bridge/render_process_handle.h"

namespace velmar::bridge {

void RenderProcessHandle::set(const std::shared_ptr<ChildProcess>& process) {
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        lock.unlock();
        if (process) process->terminate();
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
    if (process) process->terminate();
}

}  // namespace velmar::bridge
