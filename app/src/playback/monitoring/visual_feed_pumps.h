#pragma once
// The visual feed pumps of the live engine: on each display refresh they turn the rings the render
// thread writes into the spectrum traces, the stem spectra and the stereo-scope frames the views
// draw. Each pump reads its ring counters, decides whether there is anything new and whether it
// may ask now (at most 120 requests a second, one request in flight), hands the spectra's transforms
// to their workers (the scope's copy of a few thousand samples is taken in place) and, when the
// result comes back to the main thread, merges it and passes it on.
//
// The pumps register with the display clock only while some feed is wanted. Their request state
// lives in the monitoring controls, whose feed switches reset it; a result whose request a reset
// overtook (another generation, a stem no longer analysed) is dropped.
//
// Main thread only, except the workers. Results reach the main thread through the event loop and
// hold the pumps weakly. waitUntilIdle() lets every queued request finish: the owner calls it
// before the rings go.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "live/state/realtime_atomics.h"
#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/monitoring/realtime_spectrum_analyzer.h"
#include "playback/monitoring/realtime_stereo_scope_snapshotter.h"
#include "playback/monitoring/stereo_scope_feed.h"

namespace velmar::playback {

// One stem's analyzer ring pair and its counters as the pump reads them (total first).
struct StemAnalyzerRing {
    const std::atomic<float>* left = nullptr;
    const std::atomic<float>* right = nullptr;
    int64_t writeIndex = 0;
    int64_t total = 0;
};

// Where the pumps read: the shared state (analyzer and scope counters, the scope switch), the
// rings and the analysis rate.
struct VisualFeedSources {
    static constexpr int64_t ANALYZER_CAPACITY = 8192;
    static constexpr int64_t SCOPE_CAPACITY = 3600;
    static constexpr int STEMS = 12;

    RealtimeState* state = nullptr;
    // The eight analyzer rings of ANALYZER_CAPACITY: pre L/R, post L/R, colour input L/R, colour
    // added L/R.
    std::array<const std::atomic<float>*, 8> analyzer{};
    // The four band rings of the scope, band j at j x SCOPE_CAPACITY.
    const std::atomic<float>* scopeBandMid = nullptr;
    const std::atomic<float>* scopeBandSide = nullptr;
    // Stem i's rings (ANALYZER_CAPACITY each) and counters.
    std::function<StemAnalyzerRing(int)> stemRing;
    // The source's rate, else the loaded audio's, else 44,100 Hz.
    std::function<double()> analysisRate;
    // Where every scope frame goes (none: nowhere).
    StereoScopeFeedHub* stereoScopeFeed = nullptr;
};

class VisualFeedPumps final : public DisplayClockClient, public std::enable_shared_from_this<VisualFeedPumps> {
public:
    static constexpr double MIN_REQUEST_INTERVAL_SECONDS = 1.0 / 120.0;
    static constexpr int64_t MIN_SPECTRUM_SAMPLES = 256;
    static constexpr int64_t SCOPE_SAMPLES = 1350;
    static constexpr double SCOPE_METRICS_INTERVAL_SECONDS = 0.1;

    // `clock` none: the application's shared display clock and mediaTimeSeconds(). Builds the
    // main analyzer and the scope snapshotter (throws when the analyzer's transform cannot be planned).
    VisualFeedPumps(MonitoringControls& monitoring, VisualFeedSources sources,
                    std::shared_ptr<DisplayClockInterface> clock);
    ~VisualFeedPumps() override;
    VisualFeedPumps(const VisualFeedPumps&) = delete;
    VisualFeedPumps& operator=(const VisualFeedPumps&) = delete;

    // One display refresh: the main spectrum, the stems, the scope, in that order.
    void displayClockTick(double at) override;
    void pumpSpectrumAnalysis(double now);
    void pumpStemSpectrumAnalysis(double now);
    void pumpStereoScopeSnapshot(double now);

    // Registers with the clock while the main spectrum is on and shown, the scope captures or a
    // stem is analysed; leaves it otherwise.
    void refreshRegistration();
    bool registered() const { return registered_; }
    // Whether a view showing the main spectrum is visible.
    void setSpectrumPumpActive(bool active);
    bool spectrumPumpActive() const { return spectrumPumpActive_; }
    // Teardown: leaves the clock when registered.
    void leaveClock();
    // Returns once every request queued on the main and stem workers has finished (a scope
    // snapshot is done when it is asked for).
    void waitUntilIdle();
    double mediaTime() const;

    RealtimeSpectrumAnalyzer& spectrumWorker() { return *spectrumWorker_; }
    // Stem i's analyzer; none before its first request.
    RealtimeSpectrumAnalyzer* stemAnalyzer(int stem) const;
    RealtimeStereoScopeSnapshotter& stereoScopeWorker() { return *stereoScopeWorker_; }
    double lastScopeMetricsPublishAt() const { return lastScopeMetricsPublishAt_; }

    // A new trace t (n >= 3 values smoothed (0.25, 0.5, 0.25) over entries 1 ... n - 2) merged into
    // the stored one: taken whole when the lengths differ, else each value moves toward t by 0.76
    // when it rises and 0.46 otherwise. An empty trace changes nothing.
    static void mergeTrace(std::vector<float>& stored, std::vector<float> fresh);

private:
    DisplayClockInterface& clock() const;
    void acceptSpectrum(int64_t generation, bool colour, std::vector<float> pre, std::vector<float> post);
    void acceptStemSpectrum(int stem, std::vector<float> post);
    void acceptScopeFrame(int64_t generation, StereoScopeFrame frame);
    // Runs `action` on the main thread later, while the pumps still exist.
    void onMainThread(std::function<void(VisualFeedPumps&)> action);

    MonitoringControls& monitoring_;
    VisualFeedSources sources_;
    std::shared_ptr<DisplayClockInterface> clock_;
    bool registered_ = false;
    bool spectrumPumpActive_ = false;
    double lastScopeMetricsPublishAt_ = 0.0;
    // The last scope frame the views were given and the observable copy did not take: the next
    // snapshot is written into its lists.
    StereoScopeFrame spareScopeFrame_;
    // Workers last: destroyed (each joined after its queue drained) before the state above goes.
    std::unique_ptr<RealtimeSpectrumAnalyzer> spectrumWorker_;
    std::map<int, std::unique_ptr<RealtimeSpectrumAnalyzer>> stemAnalyzers_;
    std::unique_ptr<RealtimeStereoScopeSnapshotter> stereoScopeWorker_;
};

}  // namespace velmar::playback
