// The engine's side of the visual feeds: where the pumps read (the meter taps' analyzer and scope
// rings, the stem section's analyzer rings, the shared counters) and at which rate. Main thread.
#include "playback/engine/realtime_engine.h"

namespace velmar::playback {

void RealtimeEngine::setUpVisualFeeds() {
    using Taps = live::LiveMeterTaps;
    VisualFeedSources sources;
    sources.state = realtimeState_;
    for (int ring = 0; ring < Taps::ANALYZER_RINGS; ++ring) {
        sources.analyzer[static_cast<size_t>(ring)] = meterTaps_.analyzerRing(static_cast<Taps::AnalyzerRing>(ring)).slots();
    }
    sources.scopeBandMid = meterTaps_.scopeBandMid().slots();
    sources.scopeBandSide = meterTaps_.scopeBandSide().slots();
    sources.stemRing = [this](int stem) {
        StemAnalyzerRing ring;
        ring.left = stemPath_.analyzerLeft(stem);
        ring.right = stemPath_.analyzerRight(stem);
        // The total first: the index read after it is at least as new.
        ring.total = stemPath_.analyzerTotal(stem);
        ring.writeIndex = stemPath_.analyzerWrite(stem);
        return ring;
    };
    sources.analysisRate = [this] { return visualAnalysisRate(); };
    sources.stereoScopeFeed = &stereoScopeFeed_;
    visualFeeds_ = std::make_shared<VisualFeedPumps>(*monitoring_, std::move(sources), options_.displayClock);
}

}  // namespace velmar::playback
