// The whole-song measurements that read a song a run of frames at a time give, bit for bit,
// what the whole-buffer measurements give, wherever the runs are cut.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/section_focus.h"
#include "analysis/song_frames.h"
#include "analysis/source_analysis.h"
#include "core/engine_error.h"
#include "demo_song.h"
#include "dsp/band_dynamics.h"
#include "dsp/level_stats.h"
#include "dsp/loudness_meter.h"
#include "dsp/spectral.h"
#include "dsp/spectral_balance.h"
#include "dsp/true_peak.h"
#include "processors/stereo_width.h"
#include "text/json_text.h"

namespace velmar::master {
namespace streamed_measurements_test {

constexpr int RATE = 8000;
// 400 ms loudness blocks at 8 kHz are 3200 frames (quarters of 800); the level sums run in
// blocks of 4096 frames.
const std::vector<std::size_t> RUNS = {1, 7, 799, 801, 3199, 3200, 3201, 4095, 4096, 4097, 4099};

// Noise with a louder middle, the channels partly correlated; the same for the same seed.
AudioBuffer noisy(std::size_t channels, std::size_t frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    AudioBuffer x(channels, frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double common = dist(gen);
        const double level = (n > frames / 3 && n < frames / 2) ? 0.9 : 0.25;
        for (std::size_t c = 0; c < channels; ++c) x[c][n] = level * (0.6 * common + 0.4 * dist(gen));
    }
    return x;
}

// Calls feed(first, end) over runs of `run` frames covering `frames` once.
template <typename F>
void in_runs(std::size_t frames, std::size_t run, F&& feed) {
    for (std::size_t first = 0; first < frames; first += run) feed(first, std::min(frames, first + run));
}

TEST(LoudnessStream, EqualsTheWholeSignalMeterWhereverTheRunsAreCut) {
    // Stereo (the two-lane path), mono and five channels (two surround weights).
    for (const std::size_t channels : {2u, 1u, 5u}) {
        const AudioBuffer x = noisy(channels, 20011, 7 + static_cast<unsigned>(channels));
        const double whole = dsp::integrated_loudness(x, RATE);
        ASSERT_TRUE(std::isfinite(whole));
        std::vector<std::size_t> runs = RUNS;
        runs.push_back(x.frames());
        for (const std::size_t run : runs) {
            dsp::LoudnessStream meter(channels, x.frames(), RATE);
            in_runs(x.frames(), run, [&](std::size_t a, std::size_t b) { meter.feed(slice_frames(x, a, b)); });
            EXPECT_EQ(meter.integrated(), whole) << channels << " channels, runs of " << run;
        }
    }
}

TEST(LoudnessStream, ShortSilentAndUnfinishedSignals) {
    // Shorter than one block: the whole-signal meter's error.
    dsp::LoudnessStream short_meter(2, 3199, RATE);
    short_meter.feed(AudioBuffer(2, 3199));
    EXPECT_THROW(short_meter.integrated(), EngineError);
    EXPECT_THROW(dsp::integrated_loudness(AudioBuffer(2, 3199), RATE), EngineError);
    // Digital silence reads -infinity, as a whole.
    dsp::LoudnessStream silent(2, 9000, RATE);
    silent.feed(AudioBuffer(2, 9000));
    EXPECT_EQ(silent.integrated(), -std::numeric_limits<double>::infinity());
    // A meter that was not given every block refuses to answer rather than guess.
    dsp::LoudnessStream partial(2, 9000, RATE);
    partial.feed(AudioBuffer(2, 4000));
    EXPECT_THROW(partial.integrated(), EngineError);
}

TEST(PeakStream, EqualsTheWholeSignalPeaksWhereverTheRunsAreCut) {
    // The peaks reach only the interpolation's 10 frames past a cut and the whole signal is a
    // single piece of the whole-signal form: 10,007 frames are still cut more than twice by the
    // longest run and hold the stretch the runs of one frame read.
    AudioBuffer x = noisy(2, 10007, 3);
    // An isolated full-scale pair makes an inter-sample peak above the sample peak.
    x[0][9000] = 0.99;
    x[0][9001] = -0.99;
    const double sample_peak = dsp::sample_peak_db(x);
    const double true_peak = dsp::true_peak_db(x, RATE, 2, "export");
    ASSERT_GT(true_peak, sample_peak);
    // Runs of one frame on a shorter stretch only: each run is a batch on the pool.
    const AudioBuffer head = slice_frames(x, 8500, 9700);
    std::vector<std::size_t> runs(RUNS.begin() + 1, RUNS.end());
    runs.push_back(x.frames());
    for (const std::size_t run : runs) {
        dsp::PeakStream peaks(2, 2);
        in_runs(x.frames(), run, [&](std::size_t a, std::size_t b) {
            // Each run inside a window that reaches the halo either side, or the signal's edge.
            const std::size_t lo = a > dsp::PEAK_HALO_FRAMES ? a - dsp::PEAK_HALO_FRAMES : 0;
            const std::size_t hi = std::min(x.frames(), b + dsp::PEAK_HALO_FRAMES);
            peaks.feed(slice_frames(x, lo, hi), a - lo, b - lo);
        });
        EXPECT_EQ(peaks.sample_peak_db(), sample_peak) << run;
        EXPECT_EQ(peaks.true_peak_db(), true_peak) << run;
    }    dsp::PeakStream one_by_one(2, 2);
    in_runs(head.frames(), 1, [&](std::size_t a, std::size_t b) {
        const std::size_t lo = a > dsp::PEAK_HALO_FRAMES ? a - dsp::PEAK_HALO_FRAMES : 0;
        const std::size_t hi = std::min(head.frames(), b + dsp::PEAK_HALO_FRAMES);
        one_by_one.feed(slice_frames(head, lo, hi), a - lo, b - lo);
    });
    EXPECT_EQ(one_by_one.sample_peak_db(), dsp::sample_peak_db(head));
    EXPECT_EQ(one_by_one.true_peak_db(), dsp::true_peak_db(head, RATE, 2, "export"));
}

TEST(PeakStream, NonFiniteSamplesAndNothingFed) {
    AudioBuffer x = noisy(2, 5000, 4);
    x[1][2500] = std::numeric_limits<double>::quiet_NaN();
    dsp::PeakStream peaks(2);
    in_runs(x.frames(), 1000, [&](std::size_t a, std::size_t b) { peaks.feed(x, a, b); });
    EXPECT_TRUE(std::isnan(peaks.sample_peak_db()));
    EXPECT_TRUE(std::isnan(peaks.true_peak_db()));
    EXPECT_TRUE(std::isnan(dsp::true_peak_db(x, RATE, 4, "export")));
    const dsp::PeakStream empty(2);
    EXPECT_THROW(empty.sample_peak_db(), EngineError);
    EXPECT_EQ(empty.true_peak_db(), dsp::TRUE_PEAK_EMPTY_DB);
}

TEST(LevelStream, EqualsTheWholeSignalLevelsWhereverTheRunsAreCut) {
    for (const std::size_t frames : {std::size_t{20011}, std::size_t{3 * 4096}}) {
        const AudioBuffer x = noisy(2, frames, 5);
        std::vector<std::size_t> runs = RUNS;
        runs.push_back(frames);
        for (const std::size_t run : runs) {
            dsp::LevelStream levels(2);
            in_runs(frames, run, [&](std::size_t a, std::size_t b) { levels.feed(slice_frames(x, a, b)); });
            EXPECT_EQ(levels.rms_db(), dsp::rms_db(x)) << frames << " frames, runs of " << run;
            EXPECT_EQ(levels.crest_factor_db(), dsp::crest_factor_db(x)) << frames << " frames, runs of " << run;
        }
    }
    EXPECT_THROW(dsp::LevelStream(2).rms_db(), EngineError);
}

TEST(SpectralBalanceRuns, TheMixOfTheRunsGivesTheWholeBufferBalance) {
    // A short buffer is analysed whole; a long one (over 524288 frames) by its excerpts.
    for (const std::size_t frames : {std::size_t{20011}, std::size_t{600001}}) {
        const AudioBuffer x = noisy(2, frames, 6);
        std::vector<double> mono;
        for (const auto& run : dsp::spectral_balance_runs(frames)) {
            const AudioBuffer part = slice_frames(x, run[0], run[1]);
            dsp::append_mono_mix(part, 0, part.frames(), mono);
        }
        EXPECT_LE(mono.size(), std::size_t{524288});
        EXPECT_EQ(dsp::spectral_balance_of_mono(mono, RATE), dsp::spectral_balance(x, RATE)) << frames;
    }
    EXPECT_TRUE(dsp::spectral_balance_runs(0).empty());
}

TEST(SectionFeatureFrames, ReadInRunsEqualsTheWholeBuffer) {
    // 20 s at 8 kHz: 625 feature frames of 512 samples (hop 256), read back in more than one run,
    // the last frame reaching past the end.
    const AudioBuffer x = demo::make_demo_song({20.0 + 77.0 / RATE, RATE, 2});
    const SectionFeatures whole = section_feature_frames(x, RATE);
    const SectionFeatures streamed = section_feature_frames(BufferFrames(x), RATE);
    EXPECT_EQ(streamed.hop_frames, whole.hop_frames);
    ASSERT_EQ(streamed.rows.size(), whole.rows.size());
    EXPECT_GT(whole.rows.size(), 600u);
    for (std::size_t k = 0; k < whole.rows.size(); ++k) ASSERT_EQ(streamed.rows[k], whole.rows[k]) << k;
}

// A song that checks every read is at most `largest` frames and adds up the frames read.
class CountingFrames final : public SongFrames {
public:
    CountingFrames(const AudioBuffer& audio, std::size_t largest) : audio_(audio), largest_(largest) {}
    std::size_t frames() const override { return audio_.frames(); }
    std::size_t channel_count() const override { return audio_.channel_count(); }
    AudioBuffer read(std::size_t first, std::size_t end) const override {
        if (end - first > largest_) throw EngineError("TestError", "read too long");
        read_frames += end - first;
        return slice_frames(audio_, first, end);
    }
    mutable std::size_t read_frames = 0;

private:
    const AudioBuffer& audio_;
    std::size_t largest_;
};

TEST(SongMetrics, EqualTheWholeBufferRecordAtAnyRunLength) {
    // 1.5 s (12,000 frames): every run length still cuts the loudness blocks (3200 frames, a
    // new one every 800) and the level sums (4096) more than once, and the true peak's halo
    // at every cut; the record holds nothing measured over a longer stretch.
    const AudioBuffer x = demo::make_demo_song({1.5, RATE, 4});
    const text::Json expected = analysis_metrics(x, RATE, true, 2);
    for (const std::size_t run : {std::size_t{7}, std::size_t{4099}, std::size_t{3201}, x.frames()}) {
        EXPECT_EQ(song_metrics(BufferFrames(x), RATE, run), expected) << run;
        // Read back as from a file: the runs are copied and the pass keeps its own window.
        EXPECT_EQ(song_metrics(CountingFrames(x, run), RATE, run), expected) << run;
    }
}

TEST(SongMetrics, ReadTheSongOnceARunAtATime) {
    // 70 s at 8 kHz: longer than the frames the pass keeps before each run.
    const AudioBuffer x = demo::make_demo_song({70.0, RATE, 5});
    const CountingFrames song(x, 100000);
    // Every run handed on follows the one before and comes inside a window of song frames
    // that reaches back at least a second.
    std::size_t covered = 0;
    bool windows_hold_the_song = true;
    const SongRunConsumer check = [&](const AudioBuffer& window, std::size_t first, std::size_t fresh,
                                      std::size_t end) {
        EXPECT_EQ(fresh, covered);
        EXPECT_LE(first + std::min<std::size_t>(RATE, fresh), fresh);
        EXPECT_EQ(window.frames(), end - first);
        windows_hold_the_song = windows_hold_the_song && slice_frames(x, first, end).channels == window.channels;
        covered = end;
    };
    EXPECT_EQ(song_metrics(song, RATE, 100000, check), analysis_metrics(x, RATE, true, 2));
    EXPECT_EQ(covered, x.frames());
    EXPECT_TRUE(windows_hold_the_song);
    EXPECT_EQ(song.read_frames, x.frames());
}

TEST(CentredStftStream, VisitsTheWholeSignalFramesWhereverThePushesAreCut) {
    // Window 256, hop 64 and an FFT of 512 (zero padding); lengths shorter than half a window,
    // one hop off a whole number of hops, and long.
    constexpr std::size_t WINDOW = 256, HOP = 64, FFT = 512;
    for (const std::size_t length : {std::size_t{100}, std::size_t{256}, std::size_t{4097}}) {
        const AudioBuffer x = noisy(1, length, 11 + static_cast<unsigned>(length));
        std::vector<std::vector<std::complex<double>>> whole;
        dsp::stft_frames(x[0], WINDOW, HOP, FFT, dsp::StftFraming::centred,
                         [&](std::size_t k, std::span<const std::complex<double>> z) {
                             ASSERT_EQ(k, whole.size());
                             whole.emplace_back(z.begin(), z.end());
                         });
        ASSERT_FALSE(whole.empty());
        for (const std::size_t run : {std::size_t{1}, std::size_t{63}, std::size_t{255}, std::size_t{257}, length}) {
            std::size_t visited = 0;
            dsp::CentredStftStream stream(length, WINDOW, HOP, FFT,
                                          [&](std::size_t k, std::span<const std::complex<double>> z) {
                                              ASSERT_EQ(k, visited);
                                              ASSERT_LT(k, whole.size());
                                              EXPECT_TRUE(std::equal(z.begin(), z.end(), whole[k].begin(), whole[k].end()))
                                                  << "frame " << k << ", pushes of " << run;
                                              ++visited;
                                          });
            in_runs(length, run, [&](std::size_t a, std::size_t b) {
                stream.push(std::span<const double>(x[0].data() + a, b - a));
            });
            stream.finish();
            EXPECT_EQ(visited, whole.size()) << length << " samples, pushes of " << run;
        }
    }
}

void expect_same_dynamics(const dsp::TemporalDynamics& got, const dsp::TemporalDynamics& want, const std::string& what) {
    EXPECT_EQ(got.band_dynamics, want.band_dynamics) << what;
    EXPECT_EQ(got.onset_rate, want.onset_rate) << what;
    EXPECT_EQ(got.low_end_variation_db, want.low_end_variation_db) << what;
}

TEST(TemporalDynamicsStream, EqualsTheWholeSignalFiguresWhereverTheRunsAreCut) {
    // 95 s: past the 90 s the figures read, so the stream must stop at the same frame.
    const AudioBuffer song = demo::make_demo_song({95.0, RATE, 6});
    const dsp::TemporalDynamics whole = dsp::temporal_dynamics(song, RATE);
    EXPECT_GT(whole.onset_rate, 0.0);
    for (const std::size_t run : {std::size_t{511}, std::size_t{2049}, std::size_t{100003}}) {
        dsp::TemporalDynamicsStream stream(song.frames(), RATE);
        in_runs(song.frames(), run, [&](std::size_t a, std::size_t b) { stream.feed(song, a, b); });
        expect_same_dynamics(stream.result(), whole, "runs of " + std::to_string(run));
    }
    // One channel is taken as it is; three are mixed.
    for (const std::size_t channels : {1u, 3u}) {
        const AudioBuffer x = noisy(channels, 20011, 3 + static_cast<unsigned>(channels));
        dsp::TemporalDynamicsStream stream(x.frames(), RATE);
        in_runs(x.frames(), 7, [&](std::size_t a, std::size_t b) { stream.feed(x, a, b); });
        expect_same_dynamics(stream.result(), dsp::temporal_dynamics(x, RATE), std::to_string(channels) + " channels");
    }
    // Shorter than one window: nothing is measured.
    dsp::TemporalDynamicsStream short_stream(2047, RATE);
    short_stream.feed(AudioBuffer(2, 2047), 0, 2047);
    expect_same_dynamics(short_stream.result(), dsp::TemporalDynamics{}, "short");
}

TEST(BandCorrelationStream, EqualsTheWholeSignalFiguresWhereverTheRunsAreCut) {
    const AudioBuffer x = noisy(2, 5003, 21);
    const dsp::BandCorrelations whole = dsp::band_correlations(x, RATE);
    for (const std::size_t run : {std::size_t{3}, std::size_t{4099}}) {
        dsp::BandCorrelationStream stream(2, RATE);
        in_runs(x.frames(), run, [&](std::size_t a, std::size_t b) { stream.feed(x, a, b); });
        const dsp::BandCorrelations got = stream.result();
        EXPECT_EQ(got.low, whole.low) << run;
        EXPECT_EQ(got.low_mid, whole.low_mid) << run;
        EXPECT_EQ(got.high_mid, whole.high_mid) << run;
        EXPECT_EQ(got.high, whole.high) << run;
    }
    // Not stereo: every band reads 1.
    dsp::BandCorrelationStream mono(1, RATE);
    mono.feed(noisy(1, 100, 2), 0, 100);
    EXPECT_EQ(mono.result().low_mid, 1.0);
}

TEST(Analyze, FocusAndSectionsMeasuredInPlaceEqualTheirCopiesMeasuredWhole) {
    // 75 s: three sections; at 22.05 kHz the joined focus is long enough for the spectral
    // balance to read excerpts, which then straddle the joins.
    constexpr int SONG_RATE = 22050;
    const AudioBuffer x = demo::make_demo_song({75.0, SONG_RATE, 8});
    const text::Json document = analyze(x, SONG_RATE);
    const SustainedSections sections = loudest_sustained_sections(x, SONG_RATE);
    ASSERT_EQ(sections.sections.size(), 3u);
    ASSERT_GT(sections.focus.frames(), std::size_t{524288});

    text::Json focus = analysis_metrics(sections.focus, SONG_RATE, false, 4, true, true);
    focus["sample_peak_db"] = document.at("sample_peak_db");
    focus["true_peak_db"] = document.at("true_peak_db");
    focus["loudness_range"] = document.at("loudness_range");
    EXPECT_EQ(document.at("decision_focus"), focus);
    ASSERT_EQ(document.at("decision_sections").size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const text::Json& section = document.at("decision_sections")[i];
        const text::Json fields = section_decision_fields(
            analysis_metrics(slice_audio_section(x, SONG_RATE, section), SONG_RATE, false, 4, true, true));
        for (const auto& [key, value] : fields.items()) EXPECT_EQ(section.at(key), value) << i << " " << key;
    }
    // A song read a run at a time, as from a file, gives the same document.
    EXPECT_EQ(analyze(CountingFrames(x, x.frames()), SONG_RATE), document);
}

}  // namespace streamed_measurements_test
}  // namespace velmar::master
