#pragma once
// The display's frames as a test hands them out: each frame asked for waits for frame(), and a
// ManualFrameSourceScope installs the source for FramePace's clients while it lives.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "ui/kit/frame_pace.h"

namespace velmar::test {

class ManualFrameSource final : public ui::kit::FrameSource {
public:
    uint64_t nextFrame(std::function<void()> run) override {
        asked.emplace_back(++lastId, std::move(run));
        return lastId;
    }
    void cancelFrame(uint64_t id) override {
        std::erase_if(asked, [id](const auto& entry) { return entry.first == id; });
    }
    // One display frame: the frames asked before it begins run (those they ask are the next's).
    void frame() {
        auto due = std::move(asked);
        asked.clear();
        for (auto& entry : due) entry.second();
    }
    std::vector<std::pair<uint64_t, std::function<void()>>> asked;
    uint64_t lastId = 0;
};

struct ManualFrameSourceScope {
    explicit ManualFrameSourceScope(ui::kit::FrameSource* source) { ui::kit::FramePace::setFrameSource(source); }
    ~ManualFrameSourceScope() { ui::kit::FramePace::setFrameSource(nullptr); }
    ManualFrameSourceScope(const ManualFrameSourceScope&) = delete;
    ManualFrameSourceScope& operator=(const ManualFrameSourceScope&) = delete;
};

}  // namespace velmar::test
