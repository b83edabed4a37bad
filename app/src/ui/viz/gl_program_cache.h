#pragma once
// Compiled GPU programs shared by every view of a kind: a program compiled once (at launch by the
// prewarm, or by the first view) serves every later view in the same share group. Entries are
// never evicted. Lookup and store hold the lock; compiling does not, so a background prewarm and
// a view may compile the same key at once: the first program stored wins and both use it. A
// program that fails to compile is not stored, so the next caller tries again.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace velmar::ui::viz {

enum class GlBlend { alpha, additive };

struct GlProgramKey {
    uintptr_t shareGroup = 0;  // the GL share group (0: none)
    QString vertex;
    QString fragment;
    GlBlend blend = GlBlend::alpha;
    friend bool operator<(const GlProgramKey& a, const GlProgramKey& b) {
        return std::tie(a.shareGroup, a.vertex, a.fragment, a.blend) < std::tie(b.shareGroup, b.vertex, b.fragment, b.blend);
    }
};

template <typename Program>
class GlProgramCacheOf {
public:
    using Compile = std::function<std::shared_ptr<Program>()>;

    std::shared_ptr<Program> find(const GlProgramKey& key) const {
        std::lock_guard lock(mutex_);
        const auto it = programs_.find(key);
        return it == programs_.end() ? nullptr : it->second;
    }
    // The stored program for `key`, else `compile`'s (stored unless another was stored
    // meanwhile, which is then returned instead). None when compiling fails.
    std::shared_ptr<Program> obtain(const GlProgramKey& key, const Compile& compile) {
        if (std::shared_ptr<Program> stored = find(key)) return stored;
        std::shared_ptr<Program> fresh = compile();
        if (!fresh) return nullptr;
        std::lock_guard lock(mutex_);
        const auto [it, inserted] = programs_.try_emplace(key, std::move(fresh));
        return it->second;
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return programs_.size();
    }

private:
    mutable std::mutex mutex_;
    std::map<GlProgramKey, std::shared_ptr<Program>> programs_;
};

}  // namespace velmar::ui::viz
