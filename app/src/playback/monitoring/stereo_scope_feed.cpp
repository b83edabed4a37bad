#include "playback/monitoring/stereo_scope_feed.h"

#include <algorithm>

namespace velmar::playback {

void StereoScopeFeedHub::registerSink(const std::shared_ptr<StereoScopeFrameSink>& sink, int band) {
    if (!sink || band < 0 || band >= BAND_COUNT) return;
    auto& list = sinks_[static_cast<size_t>(band)];
    std::erase_if(list, [](const WeakSink& entry) { return entry.expired(); });
    const bool present =
        std::any_of(list.begin(), list.end(), [&](const WeakSink& entry) { return entry.lock() == sink; });
    if (!present) list.push_back(sink);
}

void StereoScopeFeedHub::publish(std::span<const std::vector<StereoScopeSample>> frames, double at) const {
    static const std::vector<StereoScopeSample> NO_SAMPLES;
    for (size_t band = 0; band < sinks_.size(); ++band) {
        const std::vector<StereoScopeSample>& samples = band < frames.size() ? frames[band] : NO_SAMPLES;
        // A copy of the list: a receiver may register another one while it is called.
        const std::vector<WeakSink> entries = sinks_[band];
        for (const WeakSink& entry : entries) {
            if (const auto sink = entry.lock()) sink->ingest(samples, at);
        }
    }
}

size_t StereoScopeFeedHub::entryCount(int band) const {
    if (band < 0 || band >= BAND_COUNT) return 0;
    return sinks_[static_cast<size_t>(band)].size();
}

}  // namespace velmar::playback
