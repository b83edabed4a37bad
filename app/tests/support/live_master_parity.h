#pragma once
// The live master against the export: the application's model on the real engine is driven
// through a sequence of edits (Studio sections, Guided choices, seeks, A/B switches, bypasses,
// undo, exports, a session saved and opened), then the live chain it plays is rendered offline
// and compared with the engine's render of the same settings: short-term loudness at every whole
// second, true peak and the limiter's deepest gain reduction. Shared by the document tests (a
// few rows, and the whole table as a slow entry) and velmar-live-bench's parity row. No test
// framework here.
#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <ebur128.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "model/processing/master_target.h"
#include "playback/engine/realtime_engine.h"
#include "scheduling/scheduler.h"

namespace velmar::document::parity {

inline constexpr double kParityRate = 48000.0;

// A few seconds of music-like material: a bass line that moves every half second, a chord, hats
// and snare-like bursts at irregular times, hiss and a slow stereo difference; about -20 LUFS
// with its peaks near -6 dBFS, so compression, colour and the limiter all have work to do. A
// stem session gets the song in two parts that sum to it: the tonal one (bass, chord, stereo
// difference) and the percussive one (hats, bursts, hiss).
enum class ParityPart { whole, tonal, percussive };

inline void writeParitySong(const std::string& path, double seconds, ParityPart part = ParityPart::whole) {
    const double tonal = part == ParityPart::percussive ? 0.0 : 1.0;
    const double percussive = part == ParityPart::tonal ? 0.0 : 1.0;
    const size_t frames = static_cast<size_t>(seconds * kParityRate);
    std::vector<float> interleaved(frames * 2);
    const double bass[] = {55.0, 65.4, 49.0, 73.4, 61.7, 55.0, 82.4, 58.3};
    uint32_t noise = 2463534242u;
    double nextHit = 0.0, hitAt = -1.0, hitFreq = 1800.0;
    for (size_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / kParityRate;
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        const double white = static_cast<double>(noise) / 4294967296.0 - 0.5;
        if (t >= nextHit) {
            hitAt = t;
            hitFreq = 900.0 + 2600.0 * (static_cast<double>(noise & 1023u) / 1023.0);
            nextHit = t + 0.17 + 0.23 * (static_cast<double>((noise >> 10) & 1023u) / 1023.0);
        }
        const double since = t - hitAt;
        const double hit = hitAt >= 0.0 ? std::exp(-28.0 * since) : 0.0;
        const double f = bass[static_cast<size_t>(t * 2.0) % 8];
        const double swell = 0.75 + 0.25 * std::sin(2.0 * std::numbers::pi * 0.31 * t);
        const double common = tonal * (0.22 * swell * std::sin(2.0 * std::numbers::pi * f * t) +
                                       0.06 * (std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                                               std::sin(2.0 * std::numbers::pi * 277.2 * t) +
                                               std::sin(2.0 * std::numbers::pi * 329.6 * t))) +
                              percussive * (0.28 * hit * std::sin(2.0 * std::numbers::pi * hitFreq * since) +
                                            0.5 * hit * white);
        const double side = tonal * 0.05 * std::sin(2.0 * std::numbers::pi * 440.0 * t) *
                            std::sin(2.0 * std::numbers::pi * 0.23 * t);
        interleaved[2 * k] = static_cast<float>(common + side + percussive * 0.02 * white);
        interleaved[2 * k + 1] = static_cast<float>(common - side - percussive * 0.02 * white);
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(kParityRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return;
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// Stereo audio in two arrays.
struct ParityAudio {
    std::vector<float> left, right;
    double rate = kParityRate;
};

inline std::optional<ParityAudio> readParityAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return std::nullopt;
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    ParityAudio audio;
    audio.rate = info.samplerate;
    for (sf_count_t k = 0; k < info.frames; ++k) {
        const float* frame = interleaved.data() + static_cast<size_t>(k) * static_cast<size_t>(info.channels);
        audio.left.push_back(frame[0]);
        audio.right.push_back(info.channels > 1 ? frame[1] : frame[0]);
    }
    return audio;
}

// Short-term loudness (libebur128, 3 s window) at every whole second from the third on, and the
// true peak of both channels in dBTP.
struct ParityMeasure {
    std::vector<double> shortTermLUFS;
    double integratedLUFS = -70.0;
    double truePeakDB = -96.0;
};

inline ParityMeasure measureParity(const ParityAudio& audio, size_t skipFrames = 0) {
    ParityMeasure m;
    ebur128_state* state =
        ebur128_init(2, static_cast<unsigned long>(audio.rate), EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    const size_t second = static_cast<size_t>(audio.rate);
    std::vector<float> chunk;
    size_t seconds = 0;
    for (size_t at = skipFrames; at + second <= audio.left.size(); at += second) {
        chunk.clear();
        for (size_t k = at; k < at + second; ++k) {
            chunk.push_back(audio.left[k]);
            chunk.push_back(audio.right[k]);
        }
        ebur128_add_frames_float(state, chunk.data(), second);
        if (++seconds >= 3) {
            double st = -70.0;
            ebur128_loudness_shortterm(state, &st);
            m.shortTermLUFS.push_back(st);
        }
    }
    ebur128_loudness_global(state, &m.integratedLUFS);
    double peak = 0.0;
    for (unsigned int c = 0; c < 2; ++c) {
        double p = 0.0;
        ebur128_true_peak(state, c, &p);
        peak = std::max(peak, p);
    }
    m.truePeakDB = 20.0 * std::log10(std::max(peak, 1e-9));
    ebur128_destroy(&state);
    return m;
}

// The delay of `late` behind `early` in frames (0..maxFrames), from their 1 ms energy envelopes.
inline size_t parityDelayFrames(const ParityAudio& early, const ParityAudio& late, size_t maxFrames) {
    const size_t hop = static_cast<size_t>(early.rate / 1000.0);
    const auto envelope = [hop](const ParityAudio& a) {
        std::vector<double> e(a.left.size() / hop, 0.0);
        for (size_t k = 0; k < e.size() * hop; ++k) {
            e[k / hop] += double(a.left[k]) * a.left[k] + double(a.right[k]) * a.right[k];
        }
        return e;
    };
    const std::vector<double> a = envelope(early), b = envelope(late);
    const size_t lags = maxFrames / hop;
    double best = -1.0;
    size_t bestLag = 0;
    for (size_t lag = 0; lag <= lags && lag < b.size(); ++lag) {
        double sum = 0.0;
        for (size_t k = 0; k + lag < b.size() && k < a.size(); ++k) sum += a[k] * b[k + lag];
        if (sum > best) best = sum, bestLag = lag;
    }
    return bestLag * hop;
}

// What one row found: the worst short-term difference (live minus export) and the second it
// lies at, the true-peak and limiter-reduction differences, and both integrated loudnesses.
struct ParityFigures {
    double worstShortTermLU = 0.0;
    int worstSecond = 0;
    double truePeakDiffDB = 0.0;
    double reductionDiffDB = 0.0;
    double liveLUFS = 0.0, exportLUFS = 0.0;
    double liveReductionDB = 0.0, exportReductionDB = 0.0;
    bool ok = false;
    std::string failure;
};

// The model on the real engine with a generated song, and the steps the rows are made of.
class ParityDriver {
public:
    // `configure` may change the services before the model is made.
    ParityDriver(std::string engine, double seconds, bool smartAnalysis = false,
                 const std::function<void(AppModelServices&)>& configure = {}, bool openSong = true)
        : enginePath_(std::move(engine)), seconds_(seconds) {
        char pattern[] = "/tmp/velmar-parity-XXXXXX";
        scratch_ = ::mkdtemp(pattern) ? std::string(pattern) : std::string("/tmp");
        song_ = scratch_ + "/Parity Song.wav";
        writeParitySong(song_, seconds);
        prefs_ = std::make_unique<QSettings>(QString::fromStdString(scratch_ + "/prefs.ini"), QSettings::IniFormat);
        services_.preferences = prefs_.get();
        services_.scheduler = &scheduler_;
        services_.playerOptions.backend = playback::AudioBackendKind::null;
        services_.playerOptions.outputSampleRate = kParityRate;
        services_.purgeFolder = scratch_ + "/purge";
        services_.anotherInstanceIsRunning = [] { return false; };
        const std::string folder = scratch_;
        const std::string path = enginePath_;
        services_.makeEngine = [folder, path]() -> std::shared_ptr<const bridge::EngineRunner> {
            return std::make_shared<const bridge::EngineRunner>(path, bridge::PrivateTempFolder::under(folder));
        };
        if (configure) configure(services_);
        model_ = std::make_unique<AppModel>(std::move(services_));
        if (openSong) open(smartAnalysis);
    }
    ~ParityDriver() {
        model_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    AppModel& model() { return *model_; }
    settings::SettingsStore& settings() { return model_->settings(); }
    const std::string& scratch() const { return scratch_; }

    // Runs the event loop until `done` holds (checked every 5 ms) or `seconds` pass.
    static bool spinUntil(const std::function<bool()>& done, double seconds = 120.0) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) return false;
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    // The song's two parts opened as a stem session, summed and playing live, settled.
    void openStems() {
        const std::string tonal = scratch_ + "/Parity Tonal.wav", percussive = scratch_ + "/Parity Percussion.wav";
        writeParitySong(tonal, seconds_, ParityPart::tonal);
        writeParitySong(percussive, seconds_, ParityPart::percussive);
        model_->loadStems({tonal, percussive}, false);
        spinUntil([&] { return model_->stems().size() == 2 && model_->realtimePlayer().stemMix() != nullptr; });
        settle();
    }
    // The song opened again (neutral, or with Smart Analysis), settled.
    void open(bool smartAnalysis) {
        model_->load(song_, std::nullopt, std::nullopt, smartAnalysis);
        settle();
    }
    // One edit: a checkpoint, the change, then the settings pass it starts.
    void edit(const std::function<void(AppModel&)>& change) {
        model_->checkpoint();
        change(*model_);
        pass();
    }
    // The queued settings pass has run.
    void pass() {
        spinUntil([&] { return !model_->settingsSyncScheduled(); });
    }
    // Nothing left to do: no pass, estimate, analysis or render waiting, the song in the live engine.
    void settle() {
        spinUntil([&] {
            return model_->realtimePlayer().hasData() && !model_->settingsSyncScheduled() &&
                   !model_->chainLoudnessEstimatePending() && !model_->isAnalyzing() && !model_->isWorking() &&
                   !model_->isInitialProcessing();
        });
    }
    // An export render of the settings as they are (the model's own render, installed).
    void exportMaster() {
        settle();
        model_->verifyMaster();
        settle();
    }
    void seek(double fraction) { model_->realtimePlayer().seek(fraction); }
    void switchSide(bool mastered) {
        model_->realtimePlayer().switchTo(mastered);
        spinUntil([] { return false; }, 0.05);
    }
    void undo() {
        model_->undo();
        pass();
    }
    // Saves the session; opens a saved one.
    std::string saveSession() {
        settle();
        const std::string package = scratch_ + "/Parity.velmar";
        model_->saveSession(package);
        return package;
    }
    void openSession(const std::string& package) {
        model_->loadSession(package, [](model::SessionFileRole, const QString&) {
            return model::MissingFileResolution::skip();
        });
    }
    void saveAndReopen() {
        openSession(saveSession());
        settle();
    }

    // The live chain as the model's engine plays it, rendered offline over the whole song (and
    // its tail), with the mean reduction of its classic limiter.
    ParityAudio renderLive(double& reductionDB) {
        playback::RealtimeEngine& engine = model_->realtimePlayer();
        RealtimeState* state = engine.realtimeState();
        const playback::AudioDataPtr box = engine.audioBox();
        ParityAudio out;
        out.rate = box->sr;
        engine.pause();
        engine.stopAudioEngine();
        engine.resetDSPState();
        velmar_realtime_set_frame_position(state, 0);
        velmar_realtime_set_render_position(state, 0.0);
        velmar_realtime_set_should_play(state, true);
        struct Renderer : playback::AudioRenderer {
            playback::RealtimeEngine& engine;
            const playback::AudioData& box;
            Renderer(playback::RealtimeEngine& e, const playback::AudioData& b) : engine(e), box(b) {}
            void render(playback::AudioBufferList& buffers, uint32_t frames) noexcept override {
                engine.fillBuffer(frames, buffers, box);
            }
        } renderer(engine, *box);
        playback::OfflineAudioDriver driver(renderer, playback::MIN_BUFFER_FRAMES);
        const int64_t frames = box->total + static_cast<int64_t>(0.5 * box->sr);
        // The export reports the mean reduction over the frames its limiter works on (gain below
        // 0.999); the live limiter's gain is read after every buffer.
        double reductionSum = 0.0;
        int64_t reducing = 0;
        for (int64_t done = 0; done < frames; done += playback::MIN_BUFFER_FRAMES) {
            driver.renderBuffer();
            const double gain = engine.limiterStage().classicGain();
            if (gain < 0.999) reductionSum += -20.0 * std::log10(std::max(gain, 1e-6)), ++reducing;
            out.left.insert(out.left.end(), driver.left().begin(), driver.left().end());
            out.right.insert(out.right.end(), driver.right().begin(), driver.right().end());
        }
        velmar_realtime_set_should_play(state, false);
        velmar_realtime_set_frame_position(state, 0);
        velmar_realtime_set_render_position(state, 0.0);
        reductionDB = reducing > 0 ? reductionSum / static_cast<double>(reducing) : 0.0;
        return out;
    }

    // The engine's render of the settings as they are, beside the model (its state untouched).
    std::optional<ParityAudio> renderExport(double& reductionDB, std::string& failure) {
        const std::optional<std::string> input = model_->effectiveInputURL();
        if (!input) return std::nullopt;
        const std::string output = scratch_ + "/export-" + std::to_string(++exports_) + ".wav";
        try {
            bridge::EngineRunner runner(enginePath_, bridge::PrivateTempFolder::under(scratch_));
            const model::MasterReport report = runner.master(
                bridge::makeMasterRenderRequest(model_->liveSettings(), *input, output, 0, 0.0, std::nullopt), false);
            reductionDB = report.limiterGainReductionDB;
        } catch (const std::exception& error) {
            failure = error.what();
            return std::nullopt;
        }
        std::optional<ParityAudio> audio = readParityAudio(output);
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        return audio;
    }

    // The live chain against the engine's render of the same settings.
    ParityFigures compare() {
        settle();
        ParityFigures f;
        double liveReduction = 0.0, exportReduction = 0.0;
        const ParityAudio live = renderLive(liveReduction);
        const std::optional<ParityAudio> exported = renderExport(exportReduction, f.failure);
        if (!exported) return f;
        const size_t delay = parityDelayFrames(*exported, live, static_cast<size_t>(0.5 * live.rate));
        ParityAudio aligned;
        aligned.rate = live.rate;
        const size_t length = std::min(live.left.size() - delay, exported->left.size());
        aligned.left.assign(live.left.begin() + static_cast<std::ptrdiff_t>(delay),
                            live.left.begin() + static_cast<std::ptrdiff_t>(delay + length));
        aligned.right.assign(live.right.begin() + static_cast<std::ptrdiff_t>(delay),
                             live.right.begin() + static_cast<std::ptrdiff_t>(delay + length));
        const ParityMeasure a = measureParity(aligned), b = measureParity(*exported);
        for (size_t k = 0; k < std::min(a.shortTermLUFS.size(), b.shortTermLUFS.size()); ++k) {
            const double d = a.shortTermLUFS[k] - b.shortTermLUFS[k];
            if (std::abs(d) > std::abs(f.worstShortTermLU)) f.worstShortTermLU = d, f.worstSecond = static_cast<int>(k) + 3;
        }
        f.truePeakDiffDB = a.truePeakDB - b.truePeakDB;
        f.liveLUFS = a.integratedLUFS;
        f.exportLUFS = b.integratedLUFS;
        f.liveReductionDB = liveReduction;
        f.exportReductionDB = exportReduction;
        f.reductionDiffDB = liveReduction - exportReduction;
        f.ok = !a.shortTermLUFS.empty();
        return f;
    }

private:
    std::string enginePath_;
    double seconds_ = 0.0;
    std::string scratch_;
    std::string song_;
    std::unique_ptr<QSettings> prefs_;
    scheduling::QtScheduler scheduler_;
    AppModelServices services_;
    std::unique_ptr<AppModel> model_;
    int exports_ = 0;
};

// One row of the table: its steps from a freshly opened song, and the bounds it holds.
struct ParityRow {
    std::string name;
    std::function<void(ParityDriver&)> steps;
    bool fast = false;            // in the quick set the tests run on every build
    bool smartAnalysis = false;   // the song opened with Smart Analysis instead of neutral
    double shortTermBoundLU = 0.5;
    // The live limiter holds its 4x true-peak estimate at a ceiling the loudness estimate moved
    // for its reading of the whole song; the export moves its ceiling run by run and trims the
    // master to its own reading afterwards, so whenever the limiter works the peaks may differ a
    // little.
    double truePeakBoundDB = 0.75;
    double reductionBoundDB = 1.0;
};

// Settings a person might reach on this song from the neutral start: some EQ, both compressors,
// a little colour and width, the limiter pushed.
inline void typicalStudio(AppModel& m) {
    settings::SettingsStore& s = m.settings();
    std::vector<model::EQBandParam> bands = s.eqBands();
    bands[1].gain = 1.5;
    bands[4].gain = -1.0;
    s.setEqBands(bands);
    s.setCompression(0.55);
    s.setCompression2(0.2);
    s.setDrive(0.15);
    s.setWidthPct(110.0);
    s.setLimiterPushDB(1.0);
}

inline void setBand(AppModel& m, size_t index, const std::function<void(model::EQBandParam&)>& change) {
    std::vector<model::EQBandParam> bands = m.settings().eqBands();
    change(bands[index]);
    m.settings().setEqBands(bands);
}

inline std::vector<ParityRow> parityRows() {
    std::vector<ParityRow> rows;
    const auto add = [&rows](std::string name, bool fast, std::function<void(ParityDriver&)> steps) {
        ParityRow row;
        row.name = std::move(name);
        row.fast = fast;
        row.steps = std::move(steps);
        rows.push_back(std::move(row));
        return &rows.back();
    };
    add("fresh state before any export", true, [](ParityDriver& d) { d.edit(typicalStudio); });
    add("compression 55/20 % -> 100/100 % after an export", true, [](ParityDriver& d) {
        d.edit(typicalStudio);
        d.exportMaster();
        d.edit([](AppModel& m) {
            m.settings().setCompression(1.0);
            m.settings().setCompression2(1.0);
        });
    });
    add("one-pass edit after an export (high-pass 145 Hz)", true, [](ParityDriver& d) {
        d.edit(typicalStudio);
        d.exportMaster();
        d.edit([](AppModel& m) {
            setBand(m, 0, [](model::EQBandParam& b) {
                b.enabled = true;
                b.freq = 145.0;
            });
        });
    });
    add("two-pass edit after an export (Mid bell +6 dB, then compression 100 %)", true, [](ParityDriver& d) {
        d.edit(typicalStudio);
        d.exportMaster();
        d.edit([](AppModel& m) { setBand(m, 3, [](model::EQBandParam& b) { b.gain = 6.0; }); });
        d.edit([](AppModel& m) { m.settings().setCompression(1.0); });
    });
    add("dynamics bypassed and back on, after an export", true, [](ParityDriver& d) {
        d.edit(typicalStudio);
        d.edit([](AppModel& m) {
            m.settings().setCompression(1.0);
            m.settings().setCompression2(1.0);
        });
        d.exportMaster();
        d.edit([](AppModel& m) { m.settings().setDynamicsEnabled(false); });
        d.settle();
        d.edit([](AppModel& m) { m.settings().setDynamicsEnabled(true); });
    });
    add("a session opened, then edited", true, [](ParityDriver& d) {
        d.edit(typicalStudio);
        d.exportMaster();
        d.saveAndReopen();
        d.edit([](AppModel& m) { m.settings().setCompression(0.8); });
    });
    // The rest of the table: each Studio section on its own and combined, Guided choices, with
    // seeks, A/B switches and undo in between.
    add("tone: low shelf +4, high shelf +3, seek between", false, [](ParityDriver& d) {
        d.edit([](AppModel& m) { setBand(m, 1, [](model::EQBandParam& b) { b.gain = 4.0; }); });
        d.seek(0.5);
        d.edit([](AppModel& m) { setBand(m, 6, [](model::EQBandParam& b) { b.gain = 3.0; }); });
    });
    add("dynamics: both stages punchy at 70 %, switched to the original and back", false, [](ParityDriver& d) {
        d.edit([](AppModel& m) {
            m.settings().setCompression(0.7);
            m.settings().setCompressionMode("punchy");
            m.settings().setCompression2(0.7);
        });
        d.switchSide(false);
        d.switchSide(true);
    });
    add("colour: drive 60 %, then undone to 30 %", false, [](ParityDriver& d) {
        d.edit([](AppModel& m) { m.settings().setDrive(0.3); });
        d.edit([](AppModel& m) { m.settings().setDrive(0.6); });
        d.undo();
    });
    add("analog depth 70 % and width 130 %", false, [](ParityDriver& d) {
        d.edit([](AppModel& m) {
            m.settings().setAnalogDepth(0.7);
            m.settings().setWidthPct(130.0);
        });
    });
    add("character: smoothness 60 %, de-ess, de-mud", false, [](ParityDriver& d) {
        d.edit([](AppModel& m) {
            m.settings().setSoothe(0.6);
            m.settings().setDeEss(0.5);
            m.settings().setDeMud(0.4);
        });
    });
    // About 9 dB of limiting: the export corrects its makeup run after run, moves its limiter's
    // ceiling for its true-peak reading and trims what is left; the live chain must drive and hold
    // its limiter as far.
    add("loudness: club target, push 3 dB", false, [](ParityDriver& d) {
        d.edit([](AppModel& m) {
            m.settings().setTarget(*model::MasterTarget::withID("club"));
            m.settings().setLimiterPushDB(3.0);
        });
    });
    add("a stem session exported, then compression 100 %", false, [](ParityDriver& d) {
        d.openStems();
        d.edit(typicalStudio);
        d.exportMaster();
        d.edit([](AppModel& m) { m.settings().setCompression(1.0); });
    });
    add("loudness: cd target, adaptive limiter, after an export", false, [](ParityDriver& d) {
        d.edit(typicalStudio);
        d.exportMaster();
        d.edit([](AppModel& m) {
            m.settings().setTarget(*model::MasterTarget::withID("cd"));
            m.settings().setLimiterArchitecture(model::LimiterArchitecture::adaptive);
        });
    });
    add("every section combined, export, input gain -3 dB, undo, redo", false, [](ParityDriver& d) {
        d.edit(typicalStudio);
        d.edit([](AppModel& m) {
            m.settings().setAnalogDepth(0.4);
            m.settings().setSoothe(0.3);
            setBand(m, 0, [](model::EQBandParam& b) { b.enabled = true, b.freq = 60.0; });
        });
        d.exportMaster();
        d.edit([](AppModel& m) { m.settings().setInputGainDB(-3.0); });
        d.undo();
        d.model().redo();
        d.pass();
    });
    ParityRow* guided = add("Guided: Smart state, punch and tone trims", false, [](ParityDriver& d) {
        d.edit([](AppModel& m) { m.setGuidedPunchTrim(0.6); });
        d.edit([](AppModel& m) { m.setGuidedToneTrim(-0.5); });
    });
    guided->smartAnalysis = true;
    ParityRow* smartWidth = add("Guided: Smart state exported, width trim, seek", false, [](ParityDriver& d) {
        d.exportMaster();
        d.edit([](AppModel& m) { m.setGuidedWidthTrim(0.7); });
        d.seek(0.25);
    });
    smartWidth->smartAnalysis = true;
    return rows;
}

// One row from a freshly opened song.
inline ParityFigures runParityRow(const std::string& engine, const ParityRow& row, double seconds) {
    ParityDriver driver(engine, seconds, row.smartAnalysis);
    row.steps(driver);
    return driver.compare();
}

inline bool parityRowHolds(const ParityRow& row, const ParityFigures& f) {
    return f.ok && std::abs(f.worstShortTermLU) <= row.shortTermBoundLU &&
           std::abs(f.truePeakDiffDB) <= row.truePeakBoundDB && std::abs(f.reductionDiffDB) <= row.reductionBoundDB;
}

}  // namespace velmar::document::parity
