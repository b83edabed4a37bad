// Times the live render callback on a generated song: the engine runs on the null backend but is
// driven buffer by buffer through the offline driver on this thread (48 kHz, 512-frame buffers),
// and every buffer's time is compared with the real-time budget of that buffer (512 / 48,000 s).
// Prints, per setting, the mean and the worst buffer time as a share of the budget, and the timing
// thread's processor time over the pass as a share of it (the goal is judged on that one, which a
// loaded machine does not inflate; the wall-clock mean counts waits for a processor too). The last two
// rows play a song's Smart settings, as Guided and as Studio get them: the generated song is loaded
// into the application's model with Smart Analysis (the real engine's analysis, the advisor, every
// control from the result), and the model's own engine, synced as the program plays it, is timed.
#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <sndfile.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_usage.h"
#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "document/smart/smart_analysis.h"
#include "model/processing/eq_band.h"
#include "model/source/stem.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_setup.h"
#include "scheduling/scheduler.h"
#include "support/live_chain.h"
#include "support/live_master_parity.h"

namespace {

using namespace velmar;
using namespace velmar::playback;

constexpr double kRate = 48000.0;
constexpr uint32_t kBufferFrames = 512;

std::vector<model::EQBandParam> tonalBands() {
    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    double gain = 2.5;
    for (auto& band : bands) {
        band.gain = gain;
        band.enabled = true;
        gain = -gain * 0.8;
    }
    return bands;
}

// Typical settings: the tonal EQ, one bus compressor and the classic limiter; meters always run.
void typicalSettings(RealtimeEngine& engine) {
    live::LiveDSPProperties& d = engine.dsp();
    d.dsp_enabled = true;
    d.dsp_processingRevision = 1;
    d.dsp_thresh = -24.0f;
    d.dsp_ratio = 2.0f;
    d.dsp_compReferenceDB = -18.0f;
    d.dsp_loudnessEnabled = true;
    d.dsp_limiterArchitectureAdaptive = false;
    d.dsp_ceiling = 0.891f;
    d.dsp_gain = 1.4f;
    d.dsp_limRelC = static_cast<float>(std::exp(-1.0 / (0.09 * kRate)));
    engine.configureLiveEQ(tonalBands(), 0.8f, kRate);
}

// Every song stage on at revision 2 with the adaptive limiter, the analyzer and the scope.
void everySongStage(RealtimeEngine& engine) {
    live::LiveDSPProperties& d = engine.dsp();
    playback::testing::toneAndCleanupStagesOn(d);
    playback::testing::dynamicsAndColourStagesOn(d, kRate);
    d.dsp_processingRevision = 2;
    live::LiveResonanceNotch second;
    second.id = "b";
    second.freqHz = 420.0;
    second.depthDB = 4.0;
    d.dsp_resonanceNotches.push_back(second);
    d.dsp_satMultiband = true;
    d.dsp_satLinearPhase = true;
    std::vector<model::EQBandParam> bands = tonalBands();
    bands[2].scope = model::EQScopeMode::mid;
    bands[4].placement = model::EQBandPlacement::post;
    bands[0].phaseMode = model::EQPhaseMode::linear;
    engine.configureLiveEQ(bands, 0.8f, kRate);
    engine.publishSaturatorKernels(250.0, 3000.0);
    velmar_realtime_set_analyzer_enabled(engine.realtimeState(), true);
    velmar_realtime_set_scope_enabled(engine.realtimeState(), true);
}

// Twelve stems of a session: each its own bass note and burst.
std::vector<AudioDataPtr> makeStems(double seconds) {
    std::vector<AudioDataPtr> stems;
    const size_t frames = static_cast<size_t>(seconds * kRate);
    for (int k = 0; k < 12; ++k) {
        std::vector<float> left(frames), right(frames);
        for (size_t n = 0; n < frames; ++n) {
            const double t = static_cast<double>(n) / kRate;
            const double burst = std::exp(-30.0 * std::fmod(t + 0.02 * k, 0.25));
            const double v = 0.12 * std::sin(2.0 * M_PI * (55.0 + 40.0 * k) * t) +
                             0.2 * burst * std::sin(2.0 * M_PI * (700.0 + 450.0 * k) * t);
            left[n] = static_cast<float>(v);
            right[n] = static_cast<float>(0.9 * v);
        }
        stems.push_back(AudioData::make(std::move(left), std::move(right), kRate));
    }
    return stems;
}

// Every stem with seven EQ bands, resonance smoothing, its compressor (glue and punchy in turn)
// and saturation with automatic gain; one stem's resonance is listened to.
std::vector<model::Stem> processedStems() {
    std::vector<model::Stem> stems(12);
    for (int k = 0; k < 12; ++k) {
        model::Stem& s = stems[static_cast<size_t>(k)];
        s.id = model::Uuid::random();
        s.compression = 0.5;
        s.compressionMode = k % 2 == 0 ? "glue" : "punchy";
        s.resonance = 0.6;
        s.resonanceLowHz = 150.0;
        s.resonanceHighHz = 9000.0;
        s.saturation = 0.5;
        s.saturationCharacter = k % 2 == 0 ? "tube" : "transformer";
        s.saturationAutoGain = true;
        s.saturationTrimDB = -1.0;
        for (int b = 0; b < 7; ++b) {
            model::EQBandParam band;
            band.type = b == 0 ? model::EQBandType::highpass : model::EQBandType::bell;
            band.freq = 40.0 + 700.0 * b;
            band.gain = b % 2 == 0 ? 3.0 : -2.0;
            s.eq.push_back(band);
        }
    }
    return stems;
}

// The typical chain fed by twelve fully processed stems.
struct TwelveStems {
    std::vector<AudioDataPtr> boxes;
    void operator()(RealtimeEngine& engine) const {
        typicalSettings(engine);
        engine.installStemBoxes(boxes, std::vector<float>(12, -3.0f), -6.0, false);
        const std::vector<model::Stem> stems = processedStems();
        engine.updateStemEQ(stems, kRate, std::vector<double>(12, -18.0), {stems[4].id}, false);
    }
};

struct Figures {
    double meanShare = 0.0;
    double worstShare = 0.0;
    // The timing thread's own processor time over the pass, as a share of the budget: on a loaded
    // machine the wall-clock mean also counts the time the thread waited for a processor.
    double cpuShare = 0.0;
    size_t buffers = 0;
    // A digest of every output sample's bits: equal digests before and after a speed change say
    // the chain still plays the same samples.
    uint64_t digest = 14695981039346656037ull;
};

void addToDigest(uint64_t& digest, const std::vector<float>& samples) {
    for (const float sample : samples) {
        uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        digest = (digest ^ bits) * 1099511628211ull;
    }
}

// The processor time of the calling thread, which other tenants' load does not inflate.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Plays a quarter of the song to warm up, then times every buffer of a whole pass.
Figures timeBuffers(RealtimeEngine& engine, const AudioDataPtr& song) {
    // Published directly so that the mastered side is heard without starting the backend.
    playback::testing::publishMastered(engine);
    velmar_realtime_set_should_play(engine.realtimeState(), true);

    playback::testing::BoxRenderer renderer(engine, song);
    OfflineAudioDriver driver(renderer, kBufferFrames);
    const size_t buffers = static_cast<size_t>(song->total) / kBufferFrames;
    for (size_t k = 0; k < buffers / 4; ++k) driver.renderBuffer();
    velmar_realtime_set_render_position(engine.realtimeState(), 0.0);
    velmar_realtime_set_frame_position(engine.realtimeState(), 0);

    const double budget = static_cast<double>(kBufferFrames) / kRate;
    double total = 0.0, worst = 0.0;
    Figures figures;
    const double cpuStart = threadSeconds();
    for (size_t k = 0; k < buffers; ++k) {
        const auto start = std::chrono::steady_clock::now();
        driver.renderBuffer();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += took;
        worst = std::max(worst, took);
        addToDigest(figures.digest, driver.left());
        addToDigest(figures.digest, driver.right());
    }
    figures.meanShare = 100.0 * total / static_cast<double>(buffers) / budget;
    figures.cpuShare = 100.0 * (threadSeconds() - cpuStart) / static_cast<double>(buffers) / budget;
    figures.worstShare = 100.0 * worst / budget;
    figures.buffers = buffers;
    return figures;
}

template <typename Configure>
Figures measure(Configure configure, const AudioDataPtr& song) {
    RealtimeEngineOptions options;
    options.backend = AudioBackendKind::null;
    options.outputSampleRate = kRate;
    RealtimeEngine engine(options);
    configure(engine);
    return timeBuffers(engine, song);
}

bool writeSong(const std::string& path, const AudioData& song) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const size_t frames = static_cast<size_t>(song.total);
    std::vector<float> interleaved(frames * 2);
    for (size_t k = 0; k < frames; ++k) {
        interleaved[2 * k] = song.l[k];
        interleaved[2 * k + 1] = song.r[k];
    }
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return written == static_cast<sf_count_t>(frames);
}

// Runs the event loop until `done` holds (checked every 20 ms) or `seconds` pass.
bool spinUntil(const std::function<bool()>& done, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The song loaded into the model with Smart Analysis; the model's engine then holds the settings
// exactly as the program plays them. With `studio` the workspace preference says Studio, where the
// analysis keeps the song's own style instead of the Guided "universal" one (other settings, and a
// dearer chain). Nothing when the engine or the analysis fails.
// A folder of the run's own under /tmp, removed with everything in it when the run is done (each
// holds a whole song).
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        char pattern[] = "/tmp/velmar-live-bench-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

std::optional<Figures> measureSmart(const AudioDataPtr& song, bool studio) {
    const ScratchFolder folder;
    if (folder.path.empty()) return std::nullopt;
    const std::string& scratch = folder.path;
    const std::string path = scratch + "/Song.wav";
    if (!writeSong(path, *song)) return std::nullopt;
    QSettings prefs(QString::fromStdString(scratch + "/prefs.ini"), QSettings::IniFormat);
    if (studio) prefs.setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
    scheduling::QtScheduler scheduler;
    document::AppModelServices services;
    services.preferences = &prefs;
    services.scheduler = &scheduler;
    services.playerOptions.backend = AudioBackendKind::null;
    services.playerOptions.outputSampleRate = kRate;
    services.purgeFolder = scratch + "/purge";
    services.anotherInstanceIsRunning = [] { return false; };
    services.makeEngine = [scratch]() -> std::shared_ptr<const bridge::EngineRunner> {
        return std::make_shared<const bridge::EngineRunner>(VELMAR_ENGINE_PATH,
                                                            bridge::PrivateTempFolder::under(scratch));
    };
    services.smartAnalysis = document::standardSmartAnalysis();
    document::AppModel model(std::move(services));
    model.load(path, std::nullopt, std::nullopt, true);
    // The chain loudness probe's figures (the limiter's drive, ceiling and gain after it) arrive
    // from a worker thread: timed before they land, the run would play part of the song with the
    // simple estimate and its digest would depend on when they came.
    const bool settled = spinUntil(
        [&] {
            return model.realtimePlayer().hasData() && !model.isAnalyzing() && !model.isWorking() &&
                   model.settings().analysis().has_value() && !model.chainLoudnessEstimatePending();
        },
        600.0);
    if (!settled || !model.settings().analysis()->suggestion) {
        std::fprintf(stderr, "velmar-live-bench: Smart Analysis did not finish (status: %s)\n",
                     model.status().c_str());
        return std::nullopt;
    }
    RealtimeEngine& engine = model.realtimePlayer();
    const live::LiveDSPProperties& d = engine.dsp();
    std::printf("  Smart settings: revision %d, %s limiter, saturator %s%s, drive %.2f, analog depth %.2f, "
                "%zu notch(es), style \"%s\"\n",
                d.dsp_processingRevision, d.dsp_limiterArchitectureAdaptive ? "adaptive" : "classic",
                d.dsp_satMultiband ? "multiband" : "single-band", d.dsp_satLinearPhase ? " linear-phase" : "",
                static_cast<double>(d.dsp_drive), static_cast<double>(d.dsp_analogDepth), d.dsp_resonanceNotches.size(),
                model.selectedPresetID().c_str());
    return timeBuffers(engine, engine.audioBox() ? engine.audioBox() : song);
}

// The typical chain heard through headphone monitoring in the club room (a 32768-frame response
// at 48 kHz), built by the engine's own hand-off. With `crossfading`, a recheck builds and
// publishes a new monitor again and again, and only the buffers that render a slot crossfade are
// timed. Nothing when the song does not load or monitoring does not come on.
std::optional<Figures> measureHeadphones(const std::string& path, bool crossfading) {
    RealtimeEngineOptions options;
    options.backend = AudioBackendKind::null;
    options.outputSampleRate = kRate;
    RealtimeEngine engine(options);
    typicalSettings(engine);
    bool loaded = false;
    engine.loadAudioIntoEngine(path, std::nullopt, false, [&](bool ok) { loaded = ok; });
    if (!spinUntil([&] { return loaded; }, 60.0)) return std::nullopt;
    RealtimeState* state = engine.realtimeState();
    HeadphoneHandoff& headphones = engine.headphones();
    headphones.setRoom(*BinauralRoomResponse::findModel("club"));
    headphones.setEnabled(true);
    if (!spinUntil([&] { return velmar_realtime_get_headphone_enabled(state) && !headphones.reconfiguring(); }, 60.0)) {
        std::fprintf(stderr, "velmar-live-bench: headphone build: %s\n",
                     headphones.configurationError().value_or("not published").c_str());
        return std::nullopt;
    }
    const AudioDataPtr song = engine.audioBox();
    if (!crossfading) return timeBuffers(engine, song);

    playback::testing::publishMastered(engine);
    velmar_realtime_set_should_play(state, true);
    playback::testing::BoxRenderer renderer(engine, song);
    OfflineAudioDriver driver(renderer, kBufferFrames);
    const size_t buffers = static_cast<size_t>(song->total) / kBufferFrames;
    for (size_t k = 0; k < 32; ++k) driver.renderBuffer();
    const double budget = static_cast<double>(kBufferFrames) / kRate;
    double total = 0.0, worst = 0.0, cpu = 0.0;
    Figures figures;
    for (size_t k = 0; k < buffers; ++k) {
        const bool fading = (velmar_realtime_get_headphone_ack(state) & 1) != (velmar_realtime_get_headphone_slot(state) & 1);
        const double cpuBefore = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        driver.renderBuffer();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (fading) {
            cpu += threadSeconds() - cpuBefore;
            total += took;
            worst = std::max(worst, took);
            ++figures.buffers;
        }
        addToDigest(figures.digest, driver.left());
        // A new build once the last one is heard; the render waits (untimed) until it is published.
        if (!fading) {
            headphones.recheck();
            spinUntil([&] { return !headphones.reconfiguring(); }, 60.0);
        }
    }
    if (figures.buffers == 0) return std::nullopt;
    figures.meanShare = 100.0 * total / static_cast<double>(figures.buffers) / budget;
    figures.cpuShare = 100.0 * cpu / static_cast<double>(figures.buffers) / budget;
    figures.worstShare = 100.0 * worst / budget;
    return figures;
}

// Seconds to prepare a monitor for the club room at 48 kHz with gain and programme matching on.
double clubPreparationSeconds() {
    HeadphoneMonitoringConfiguration configuration;
    configuration.preset.roomID = "club";
    configuration.enabled = true;
    live::HeadphoneMonitor monitor;
    const auto start = std::chrono::steady_clock::now();
    configuration.prepare(monitor, kRate, false);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printRow(const char* name, const Figures& f, double goal) {
    std::printf("%-34s %8zu %9.2f %% %9.2f %% %9.2f %%   goal <= %.0f %% processor: %-6s  output %016llx\n", name,
                f.buffers, f.meanShare, f.worstShare, f.cpuShare, goal, f.cpuShare <= goal ? "met" : "MISSED",
                static_cast<unsigned long long>(f.digest));
}

}  // namespace

// The parity row: every row of the live-master table (support/live_master_parity.h) on a song
// of `seconds` (at most 20), each row's figures, then the worst short-term difference.
bool parityTable(double seconds) {
    std::printf("live master against the export, %.0f s song: short-term (whole seconds), true peak, limiter\n",
                seconds);
    double worst = 0.0;
    std::string worstRow;
    bool held = true;
    for (const document::parity::ParityRow& row : document::parity::parityRows()) {
        const auto start = std::chrono::steady_clock::now();
        const document::parity::ParityFigures f = document::parity::runParityRow(VELMAR_ENGINE_PATH, row, seconds);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool ok = document::parity::parityRowHolds(row, f);
        held = held && ok;
        std::printf("  %-64s %+6.2f LU at %2d s  TP %+5.2f dB  GR %+5.2f dB  %s  (%.1f s)%s%s\n", row.name.c_str(),
                    f.worstShortTermLU, f.worstSecond, f.truePeakDiffDB, f.reductionDiffDB, ok ? "held" : "MISSED",
                    took, f.failure.empty() ? "" : "  ", f.failure.c_str());
        if (std::abs(f.worstShortTermLU) >= std::abs(worst)) worst = f.worstShortTermLU, worstRow = row.name;
    }
    std::printf("%-34s worst short-term difference %+.2f LU (%s): %s\n", "live master parity", worst, worstRow.c_str(),
                held ? "every row within its bounds" : "a row MISSED its bounds");
    return held;
}

// velmar-live-bench [SECONDS [ROW]]: ROW is one of typical, stages, stems, headphones, smart,
// smart-studio, parity (all rows without it), so that one row can be paired before and after a
// change.
int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: velmar-live-bench [SECONDS [ROW]]\n"
        "  SECONDS  length of the generated song, at least 2 (default 30)\n"
        "  ROW      only one row: typical, stages, stems, headphones, smart or smart-studio (default all)\n"
        "Prints each setting's mean and worst buffer time and processor time as a share of the buffer budget.\n";
    if (velmar::bench::printUsageIfAsked(argc, argv, USAGE)) return 0;
    double seconds = 30.0;
    if (argc > 1) {
        if (!velmar::bench::numberArgument(argv[1], USAGE, seconds)) return 2;
        seconds = std::max(2.0, seconds);
    }
    QCoreApplication application(argc, argv);
    const std::string only = argc > 2 ? argv[2] : "";
    const auto wanted = [&](const char* row) { return only.empty() || only == row; };
    const AudioDataPtr song = playback::testing::musicLikeSong(seconds, kRate);
    std::printf("live render callback, %.0f Hz, %u-frame buffers (budget %.2f ms), %.0f s of audio\n", kRate,
                kBufferFrames, 1000.0 * kBufferFrames / kRate, seconds);
    std::printf("%-34s %8s %11s %11s %11s\n", "setting", "buffers", "mean", "worst", "processor");
    std::optional<Figures> typical;
    if (wanted("typical") || wanted("headphones")) {
        typical = measure(typicalSettings, song);
        printRow("typical (EQ, 1 bus comp, classic)", *typical, 15.0);
    }
    if (wanted("headphones")) {
        const ScratchFolder folder;
        if (folder.path.empty() || !writeSong(folder.path + "/Song.wav", *song)) return 1;
        const std::string path = folder.path + "/Song.wav";
        const std::optional<Figures> monitored = measureHeadphones(path, false);
        const std::optional<Figures> fading = measureHeadphones(path, true);
        if (!monitored || !fading) {
            std::fprintf(stderr, "velmar-live-bench: headphone monitoring did not come on\n");
            return 1;
        }
        // The goals are what monitoring adds to the typical row measured in this run.
        printRow("typical + headphones, club room", *monitored, typical->meanShare + 5.0);
        printRow("typical + headphones, crossfading", *fading, typical->meanShare + 10.0);
        std::printf("  headphones add %.2f %% mean (goal <= 5 %%), %.2f %% worst (goal <= 15 %%); "
                    "%.2f %% mean while crossfading (goal <= 10 %%)\n",
                    monitored->meanShare - typical->meanShare, monitored->worstShare - typical->worstShare,
                    fading->meanShare - typical->meanShare);
        const double prepareSeconds = clubPreparationSeconds();
        std::printf("  preparing the club monitor: %.3f s (goal < 1 s: %s)\n", prepareSeconds, prepareSeconds < 1.0 ? "met" : "MISSED");
    }
    if (wanted("stages")) printRow("every song stage on (revision 2)", measure(everySongStage, song), 35.0);
    if (wanted("stems"))
        printRow("12 fully processed stems (typical)", measure(TwelveStems{makeStems(seconds)}, song), 100.0);
    if (wanted("smart")) {
        const std::optional<Figures> smart = measureSmart(song, false);
        if (!smart) return 1;
        printRow("the song's Smart settings", *smart, 10.0);
    }
    if (wanted("smart-studio")) {
        const std::optional<Figures> smart = measureSmart(song, true);
        if (!smart) return 1;
        printRow("the song's Smart settings, Studio", *smart, 10.0);
    }
    if (wanted("parity") && !parityTable(std::min(seconds, 20.0))) return 1;
    return 0;
}
