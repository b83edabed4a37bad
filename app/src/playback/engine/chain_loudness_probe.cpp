#include "playback/engine/chain_loudness_probe.h"

#include <algorithm>
#include <cmath>

#include "laws/loudness_target_law.h"
#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/true_peak_reading.h"
#include "live/mapping/dsp_parameter_block.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/k_weighting_section.h"

namespace velmar::playback {

namespace {

// The export's loudness stage decides by the loudness target law (its make-up limits and cap,
// the shortfall it corrects, the miss it then aims within, its corrections, the least gain a dB
// of correction must still buy, the lowering of a master above its target); the probe replays it.
// Mean square of a block at -70 LUFS: blocks must lie strictly above it.
constexpr double PROBE_ABSOLUTE_GATE = 1.1724653045822981e-7;
constexpr uint32_t PROBE_BUFFER_FRAMES = 512;
// The limiter counts as working below this gain (the reduction is the mean over those samples).
constexpr double PROBE_ACTIVE_GAIN = 0.999;
// Rendered past the end of each segment, so the chain's delay (up to the precision EQ's half
// length) lets the last of it out; the delay is looked for within it.
constexpr double PROBE_TAIL_SECONDS = 0.75;
// The energy envelopes the delay is found on: one value per millisecond.
constexpr double PROBE_ENVELOPE_SECONDS = 0.001;

// Loudness blocks over one or more segments: each segment starts its filters and blocks afresh,
// the gates then judge all blocks together.
class LoudnessBlocks {
public:
    explicit LoudnessBlocks(double rate)
        : weighting_(live::MasteringDSPMath::kWeightingCoefficients(rate)),
          blockLength_(std::max<int64_t>(std::llround(0.4 * rate), 1)),
          hop_(std::max<int64_t>(std::llround(0.1 * rate), 1)),
          ring_(static_cast<size_t>(blockLength_), 0.0) {
        beginSegment();
    }
    void beginSegment() {
        for (int c = 0; c < 2; ++c) {
            shelf_[c] = kWeightingSection(weighting_.shelf);
            highpass_[c] = kWeightingSection(weighting_.highpass);
        }
        std::fill(ring_.begin(), ring_.end(), 0.0);
        total_ = 0.0;
        count_ = 0;
    }
    void add(double left, double right) {
        const double yL = highpass_[0].process(shelf_[0].process(left));
        const double yR = highpass_[1].process(shelf_[1].process(right));
        const double energy = yL * yL + yR * yR;
        const size_t slot = static_cast<size_t>(count_ % blockLength_);
        total_ = total_ + energy - ring_[slot];
        ring_[slot] = energy;
        ++count_;
        if (count_ >= blockLength_ && (count_ - blockLength_) % hop_ == 0) {
            blocks_.push_back(std::max(total_ / static_cast<double>(blockLength_), 0.0));
        }
    }
    std::optional<double> lufs() const {
        double sum = 0.0;
        size_t kept = 0;
        for (const double block : blocks_) {
            if (std::isfinite(block) && block > PROBE_ABSOLUTE_GATE) sum += block, ++kept;
        }
        if (kept == 0) return std::nullopt;
        const double relative = 0.1 * (sum / static_cast<double>(kept));
        double gated = 0.0;
        size_t count = 0;
        for (const double block : blocks_) {
            if (std::isfinite(block) && block > PROBE_ABSOLUTE_GATE && block >= relative) gated += block, ++count;
        }
        if (count == 0) return std::nullopt;
        return 10.0 * std::log10(gated / static_cast<double>(count)) - 0.691;
    }

private:
    live::MasteringDSPMath::KWeighting weighting_;
    int64_t blockLength_, hop_;
    KWeightingSection shelf_[2]{}, highpass_[2]{};
    std::vector<double> ring_;
    double total_ = 0.0;
    int64_t count_ = 0;
    std::vector<double> blocks_;
};

// A stretch of the song: the chain runs from `start - lead`, the output after the lead is kept.
struct ProbeSegment {
    int64_t start = 0, end = 0, lead = 0, tail = 0;
};

// What the main thread prepared for the worker.
struct ProbePlan {
    live::LiveLimiterStage::Settings limiter;
    float push = 1.0f;
    std::vector<ProbeSegment> segments;
    double rate = 44100.0;
    int64_t trimStart = 0, trimEnd = 0;  // the trimmed song, frames
};

class ProbeRenderer final : public AudioRenderer {
public:
    ProbeRenderer(RealtimeEngine& engine, const AudioData& song) : engine_(engine), song_(song) {}
    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        engine_.fillBuffer(frameCount, buffers, song_);
    }

private:
    RealtimeEngine& engine_;
    const AudioData& song_;
};

// Main thread: the output stage's settings as the chain has them, and the chain published with
// the output stage only delaying (loudness off), without fades, passages, loops or monitoring,
// so that what it renders is the signal the export's loudness stage receives.
std::optional<ProbePlan> prepareProbe(RealtimeEngine& chain, const AudioData& song) {
    if (song.total <= 0 || !(song.sr >= 8000.0)) return std::nullopt;
    live::LiveDSPProperties p = chain.dsp();
    p.songSampleRate = song.sr;
    p.playingMastered = true;
    p.audibleAuditionRegion.reset();
    if (!p.dsp_enabled || !p.dsp_loudnessEnabled) return std::nullopt;
    ProbePlan plan;
    const DSPParameterBlock block = live::packDSPParameters(p);
    plan.limiter = live::LiveLimiterStage::Settings::from(block);
    plan.push = block.limiterPush;
    plan.rate = song.sr;

    p.dsp_loudnessEnabled = false;
    p.dsp_fadeIn = p.dsp_fadeOut = 0.0f;
    p.dsp_loopStart = p.dsp_loopEnd = 0.0;
    p.dsp_monoCheck = false;
    p.dsp_monitorModeRaw = 0;
    p.dsp_channelMuteRaw = 0;
    p.dsp_auditionGain = p.dsp_originalAuditionGain = p.dsp_monitorFade = 1.0f;
    live::publishDSPParameters(chain.realtimeState(), p);

    // The trimmed song, as the render callback cuts it.
    const double sr = song.sr;
    const int64_t total = song.total;
    const int64_t t0 = std::min(std::max<int64_t>(0, total - 1), static_cast<int64_t>(double(p.dsp_trimStart) * sr));
    const int64_t t1 = std::max(t0 + 1, std::min(total, total - static_cast<int64_t>(double(p.dsp_trimEnd) * sr)));
    const int64_t length = t1 - t0;
    plan.trimStart = t0;
    plan.trimEnd = t1;
    const int64_t tail = std::llround(PROBE_TAIL_SECONDS * sr);
    if (static_cast<double>(length) <= ChainLoudnessProbe::WHOLE_SONG_SECONDS * sr) {
        plan.segments.push_back({t0, t1, 0, tail});
    } else {
        const int64_t excerpt = std::llround(ChainLoudnessProbe::EXCERPT_SECONDS * sr);
        const int64_t lead = std::llround(ChainLoudnessProbe::EXCERPT_LEAD_SECONDS * sr);
        for (int k = 0; k < ChainLoudnessProbe::EXCERPTS; ++k) {
            const double centre =
                static_cast<double>(t0) + (k + 0.5) / ChainLoudnessProbe::EXCERPTS * static_cast<double>(length);
            const int64_t start = std::clamp<int64_t>(std::llround(centre) - excerpt / 2, t0, t1 - excerpt);
            plan.segments.push_back({start, start + excerpt, std::min(lead, start - t0), tail});
        }
    }
    return plan;
}

// The chain's delay in a segment's output (`left`, `right`, from the segment's start on): the lag,
// in whole milliseconds up to the segment's tail, at which the output's energy envelope matches
// the source's best. The export's render is aligned with its source; the live chain's output
// starts with the silence its delay puts before the song, which would lower a short song's
// measured loudness (the blocks it shares) below the export's.
int64_t chainDelayFrames(const AudioData& song, const ProbeSegment& segment, const std::vector<float>& left,
                         const std::vector<float>& right) {
    const int64_t hop = std::max<int64_t>(1, std::llround(PROBE_ENVELOPE_SECONDS * song.sr));
    const int64_t length = segment.end - segment.start;
    std::vector<double> source(static_cast<size_t>(length / hop), 0.0);
    for (int64_t k = 0; k < static_cast<int64_t>(source.size()) * hop; ++k) {
        const double l = song.l[segment.start + k], r = song.r[segment.start + k];
        source[static_cast<size_t>(k / hop)] += l * l + r * r;
    }
    std::vector<double> output(left.size() / static_cast<size_t>(hop), 0.0);
    for (size_t k = 0; k < output.size() * static_cast<size_t>(hop); ++k) {
        output[k / static_cast<size_t>(hop)] += double(left[k]) * left[k] + double(right[k]) * right[k];
    }
    const size_t lags = static_cast<size_t>(segment.tail / hop);
    double best = -1.0;
    size_t bestLag = 0;
    for (size_t lag = 0; lag <= lags && lag < output.size(); ++lag) {
        double sum = 0.0;
        for (size_t k = 0; k < source.size() && k + lag < output.size(); ++k) sum += source[k] * output[k + lag];
        if (sum > best) best = sum, bestLag = lag;
    }
    return static_cast<int64_t>(bestLag) * hop;
}

// Worker: the chain's output of each segment, aligned with the segment's source.
bool renderSegments(RealtimeEngine& chain, const AudioData& song, const ProbePlan& plan, ChainLoudnessSegments& out,
                    const std::stop_token& stop) {
    RealtimeState* state = chain.realtimeState();
    ProbeRenderer renderer(chain, song);
    OfflineAudioDriver driver(renderer, PROBE_BUFFER_FRAMES);
    for (const ProbeSegment& segment : plan.segments) {
        chain.resetDSPState();
        const int64_t from = segment.start - segment.lead;
        velmar_realtime_set_frame_position(state, from);
        velmar_realtime_set_render_position(state, static_cast<double>(from));
        velmar_realtime_set_should_play(state, true);
        const int64_t frames = segment.lead + (segment.end - segment.start) + segment.tail;
        std::vector<float> left, right;
        left.reserve(static_cast<size_t>(frames - segment.lead));
        right.reserve(static_cast<size_t>(frames - segment.lead));
        for (int64_t done = 0; done < frames;) {
            if (stop.stop_requested()) return false;
            const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(PROBE_BUFFER_FRAMES, frames - done));
            driver.renderBuffer(count);
            for (uint32_t k = 0; k < count; ++k) {
                if (done + k < segment.lead) continue;
                left.push_back(driver.left()[k]);
                right.push_back(driver.right()[k]);
            }
            done += count;
        }
        // The segment's own frames: past the chain's delay, as long as the segment.
        const int64_t delay = chainDelayFrames(song, segment, left, right);
        const int64_t length = segment.end - segment.start;
        left.erase(left.begin(), left.begin() + delay);
        right.erase(right.begin(), right.begin() + delay);
        left.resize(static_cast<size_t>(length));
        right.resize(static_cast<size_t>(length));
        out.left.push_back(std::move(left));
        out.right.push_back(std::move(right));
        out.excerpts = plan.segments.size() > 1;
    }
    velmar_realtime_set_should_play(state, false);
    velmar_realtime_drain_meters(state);
    return true;
}

// The source's loudness of the whole trimmed song less that of the segments: turns a loudness of
// the segments into an estimate for the whole song. 0 when the song is measured whole.
double wholeSongOffsetLU(const AudioData& song, const ProbePlan& plan) {
    if (plan.segments.size() == 1 && plan.segments.front().lead == 0) return 0.0;
    LoudnessBlocks whole(song.sr), parts(song.sr);
    for (int64_t k = plan.trimStart; k < plan.trimEnd; ++k) whole.add(song.l[k], song.r[k]);
    for (const ProbeSegment& segment : plan.segments) {
        parts.beginSegment();
        for (int64_t k = segment.start; k < segment.end; ++k) parts.add(song.l[k], song.r[k]);
    }
    const std::optional<double> a = whole.lufs(), b = parts.lufs();
    return a && b ? *a - *b : 0.0;
}

}  // namespace

std::optional<double> segmentsLoudnessLUFS(const ChainLoudnessSegments& segments, double sampleRate, double gain) {
    LoudnessBlocks blocks(sampleRate);
    for (size_t s = 0; s < segments.left.size(); ++s) {
        blocks.beginSegment();
        const std::vector<float>& l = segments.left[s];
        const std::vector<float>& r = segments.right[s];
        for (size_t k = 0; k < l.size(); ++k) blocks.add(gain * l[k], gain * r[k]);
    }
    return blocks.lufs();
}

std::optional<ChainLoudnessEstimate> searchMakeup(const ChainLoudnessSegments& segments, double sampleRate,
                                                  const live::LiveLimiterStage::Settings& limiter, float push,
                                                  double targetLUFS, double inputGainDB, double offsetLU,
                                                  const std::stop_token& stop) {
    const std::optional<double> pre = segmentsLoudnessLUFS(segments, sampleRate);
    if (!pre) return std::nullopt;
    ChainLoudnessEstimate estimate;
    estimate.preLimiterLUFS = *pre + offsetLU;
    auto stage = std::make_unique<live::LiveLimiterStage>();
    // The ceiling the export's true-peak trim holds the master to: the live limiter's own.
    const double ceilingDB = 20.0 * std::log10(std::max(0.1, static_cast<double>(limiter.ceiling)));
    // One run of the output stage over every segment at `makeupDB`, the limiter held to
    // `runCeilingDB`.
    struct Run {
        double makeupDB = 0.0;
        double ceilingDB = 0.0;    // the ceiling the limiter was held to
        double limitedLUFS = 0.0;  // the whole song's limited loudness
        double readingDB = 0.0;    // its true peak as the export's trim reads it
        double loudnessLUFS = 0.0; // the loudness counted: after the trim still to come
        double reductionDB = 0.0;  // the classic limiter's mean reduction while it works
    };
    std::vector<float> outL, outR;
    const auto limitOnce = [&](double makeupDB, double runCeilingDB) -> std::optional<Run> {
        live::LiveLimiterStage::Settings held = limiter;
        held.ceiling = static_cast<float>(std::pow(10.0, runCeilingDB / 20.0));
        LoudnessBlocks blocks(sampleRate);
        live::TruePeakReading reading;
        const float gain = static_cast<float>(std::pow(10.0, makeupDB / 20.0));
        double reductionSum = 0.0;
        int64_t reducing = 0;
        for (size_t s = 0; s < segments.left.size(); ++s) {
            if (stop.stop_requested()) return std::nullopt;
            stage->reset();
            blocks.beginSegment();
            const std::vector<float>& l = segments.left[s];
            const std::vector<float>& r = segments.right[s];
            outL.resize(l.size());
            outR.resize(l.size());
            for (size_t k = 0; k < l.size(); ++k) {
                if (k % PROBE_BUFFER_FRAMES == 0) stage->beginBuffer(held, sampleRate);
                const auto [yl, yr] = stage->process(l[k], r[k], gain, push);
                const double g = stage->classicGain();
                if (g < PROBE_ACTIVE_GAIN) reductionSum += -20.0 * std::log10(std::max(g, 1e-6)), ++reducing;
                blocks.add(yl, yr);
                outL[k] = yl;
                outR[k] = yr;
            }
            reading.add(outL, outR, segments.excerpts ? live::TruePeakReading::Edges::open
                                                      : live::TruePeakReading::Edges::silent);
        }
        const std::optional<double> lufs = blocks.lufs();
        if (!lufs) return std::nullopt;
        Run run;
        run.makeupDB = makeupDB;
        run.ceilingDB = runCeilingDB;
        run.limitedLUFS = *lufs + offsetLU;
        run.readingDB = reading.peakDB();
        run.loudnessLUFS = laws::loudness_after_ceiling_trim(run.limitedLUFS, ceilingDB, run.readingDB);
        run.reductionDB = reducing > 0 ? reductionSum / static_cast<double>(reducing) : 0.0;
        return run;
    };
    // The export's limiter reads its run's true peak and, when it stands above the ceiling (or
    // falls short of a lowered one), limits once more with the ceiling moved by the difference;
    // each run starts from the ceiling the one before it ended at.
    double runCeilingDB = ceilingDB;
    const auto limited = [&](double makeupDB) -> std::optional<Run> {
        std::optional<Run> run = limitOnce(makeupDB, runCeilingDB);
        if (!run) return run;
        const std::optional<double> moved =
            laws::limiter_ceiling_moved_db(ceilingDB, runCeilingDB, run->readingDB, run->reductionDB > 0.0);
        if (!moved) return run;
        runCeilingDB = *moved;
        return limitOnce(makeupDB, runCeilingDB);
    };

    // The export's loudness stage over the live limiter: the first makeup toward the target,
    // corrections while the master after its trim falls short, the loudest run kept.
    const double cap = laws::target_makeup_cap_db(inputGainDB);
    double makeup = laws::first_makeup_db(targetLUFS, estimate.preLimiterLUFS, cap);
    std::optional<Run> run = limited(makeup);
    if (!run) return std::nullopt;
    Run best = *run;
    if (laws::calls_for_correction(targetLUFS, run->loudnessLUFS)) {
        double lastLoudness = run->loudnessLUFS, lastStep = 0.0;
        for (int correction = 0; correction < laws::TARGET_CORRECTIONS; ++correction) {
            const double miss = targetLUFS - run->loudnessLUFS;
            if (laws::correction_reached(correction, miss)) break;
            double step = miss;
            if (correction > 0) {
                const double slope = (run->loudnessLUFS - lastLoudness) / lastStep;
                if (!(slope >= laws::least_correction_slope(miss))) break;
                step = miss / slope;
            }
            step = laws::capped_step_db(makeup, step, cap);
            if (laws::step_too_small(step)) break;
            lastLoudness = run->loudnessLUFS;
            lastStep = step;
            makeup += step;
            run = limited(makeup);
            if (!run) return std::nullopt;
            if (run->loudnessLUFS > best.loudnessLUFS) best = *run;
        }
    }
    // After the limiter the export lowers a master above its target onto the target exactly (the
    // limiter keeps its work and the peaks fall with the loudness); otherwise, with the
    // true-peak safety lock, its trim brings the reading down to the ceiling.
    if (laws::lowered_onto_target(targetLUFS, best.loudnessLUFS)) {
        estimate.postLimiterDB = targetLUFS - best.limitedLUFS;
        estimate.outputLUFS = targetLUFS;
    } else {
        estimate.postLimiterDB = limiter.truePeakSafetyLock ? laws::ceiling_trim_db(ceilingDB, best.readingDB) : 0.0;
        estimate.outputLUFS = best.limitedLUFS + estimate.postLimiterDB;
    }
    estimate.makeupDB = best.makeupDB;
    estimate.ceilingLoweringDB = best.ceilingDB - ceilingDB;
    estimate.limiterReductionDB = best.reductionDB;
    return estimate;
}

ChainLoudnessProbe::ChainLoudnessProbe(const RealtimeEngineOptions& options)
    : options_(std::make_unique<RealtimeEngineOptions>(options)) {
    options_->backend = AudioBackendKind::null;
    options_->offline = true;
    options_->headphonePreferences = nullptr;
    options_->refusedStarts.reset();
}

ChainLoudnessProbe::~ChainLoudnessProbe() { cancel(); }

void ChainLoudnessProbe::join() {
    if (worker_.joinable()) worker_.join();
}

void ChainLoudnessProbe::cancel() {
    stop_.request_stop();
    join();
    ++generation_;
    running_ = false;
}

RealtimeEngine& ChainLoudnessProbe::chain() {
    cancel();
    if (!chain_ || chainMeasured_) {
        chain_.reset();
        chain_ = std::make_unique<RealtimeEngine>(*options_);
        chainMeasured_ = false;
    }
    return *chain_;
}

std::optional<ChainLoudnessEstimate> ChainLoudnessProbe::measure(RealtimeEngine& chain, const AudioData& song,
                                                                 double targetLUFS, double inputGainDB,
                                                                 const std::stop_token& stop) {
    const std::optional<ProbePlan> plan = prepareProbe(chain, song);
    if (!plan) return std::nullopt;
    ChainLoudnessSegments segments;
    if (!renderSegments(chain, song, *plan, segments, stop)) return std::nullopt;
    return searchMakeup(segments, plan->rate, plan->limiter, plan->push, targetLUFS, inputGainDB,
                        wholeSongOffsetLU(song, *plan), stop);
}

void ChainLoudnessProbe::start(AudioDataPtr song, double targetLUFS, double inputGainDB,
                               std::function<void(std::optional<ChainLoudnessEstimate>)> done) {
    cancel();
    if (!chain_) chain_ = std::make_unique<RealtimeEngine>(*options_);
    RealtimeEngine& engine = *chain_;
    chainMeasured_ = true;
    const uint64_t generation = ++generation_;
    std::optional<ProbePlan> plan;
    if (song) plan = prepareProbe(engine, *song);
    running_ = true;
    if (!plan) {
        QMetaObject::invokeMethod(
            &context_, [this, generation, done] {
                if (generation != generation_) return;
                running_ = false;
                if (done) done(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    stop_ = std::stop_source();
    worker_ = std::thread([this, &engine, song, plan = std::move(*plan), targetLUFS, inputGainDB, generation, done,
                           token = stop_.get_token()] {
        std::optional<ChainLoudnessEstimate> result;
        ChainLoudnessSegments segments;
        if (renderSegments(engine, *song, plan, segments, token)) {
            result = searchMakeup(segments, plan.rate, plan.limiter, plan.push, targetLUFS, inputGainDB,
                                  wholeSongOffsetLU(*song, plan), token);
        }
        if (token.stop_requested()) return;
        QMetaObject::invokeMethod(
            &context_, [this, generation, result, done] {
                if (generation != generation_) return;
                join();
                running_ = false;
                if (done) done(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace velmar::playback
