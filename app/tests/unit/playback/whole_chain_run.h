#pragma once
// The whole live chain, run once: twelve fully processed stems and every song stage on, rendered
// through the offline driver at 44.1 kHz and then at 48 kHz, under each processing revision, with
// a saturator kernel publication early in every stretch and a chain reset near its end. Shared by
// the change detector and the render-guard run.
//
// From revision 2 the chain's first sound comes about 10,000 frames after a reset (the precision
// EQ ring and the clarity frame), so each stretch is long enough for the song chain to be heard
// before its reset. A stem's resonance listen, once blended in, is all that is heard; it is on
// only in the first stretch at 48 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "wav_fixture.h"

namespace velmar::playback::testing {

constexpr int kStems = 12;
constexpr int64_t kStretch = 16384;  // frames per revision and rate

// Stem k: a low tone and a decaying burst, two seconds at `rate`, the right channel a little quieter.
inline AudioDataPtr stemBox(int k, int rate) {
    const int frames = 2 * rate;
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        const double t = n / static_cast<double>(rate);
        const double burst = std::exp(-30.0 * std::fmod(t + 0.02 * k, 0.25));
        const double v = 0.15 * std::sin(2.0 * 3.14159265 * (60.0 + 90.0 * k) * t) +
                         0.25 * burst * std::sin(2.0 * 3.14159265 * (900.0 + 410.0 * k) * t);
        left[static_cast<size_t>(n)] = static_cast<float>(v);
        right[static_cast<size_t>(n)] = static_cast<float>((0.7 + 0.02 * k) * v);
    }
    return AudioData::make(std::move(left), std::move(right), rate);
}

// Stem k written as a 32-bit float file.
inline std::string stemFile(const TempAudioFolder& folder, int k, int rate) {
    const AudioDataPtr box = stemBox(k, rate);
    std::vector<float> samples(static_cast<size_t>(box->total) * 2);
    for (int64_t n = 0; n < box->total; ++n) {
        samples[2 * static_cast<size_t>(n)] = box->l[n];
        samples[2 * static_cast<size_t>(n) + 1] = box->r[n];
    }
    return folder.write("stem" + std::to_string(k) + ".wav", samples, 2, rate);
}

// `count` stems with EQ, resonance, compression (glue and punchy) and saturation all on.
inline std::vector<model::Stem> processedStems(int count = kStems) {
    std::vector<model::Stem> stems(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        model::Stem& s = stems[static_cast<size_t>(k)];
        s.id = model::Uuid::random();
        s.compression = 0.4 + 0.05 * k;
        s.compressionMode = k % 2 == 0 ? "glue" : "punchy";
        s.compressionMix = 0.8;
        s.resonance = 0.6;
        s.resonanceMode = k % 3 == 0 ? "deep" : "balanced";
        s.resonanceResponse = k % 2 == 0 ? "fast" : "smooth";
        s.resonanceLowHz = 150.0;
        s.resonanceHighHz = 9000.0;
        s.saturation = 0.5;
        s.saturationCharacter = k % 2 == 0 ? "tube" : "transformer";
        s.saturationTrimDB = -1.0;
        s.saturationAutoGain = true;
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

// FNV-1a over the bit patterns of both channels.
inline uint64_t hashOf(const Rendered& out) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const std::vector<float>& channel) {
        for (float v : channel) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b) {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    };
    add(out.left);
    add(out.right);
    return h;
}

struct WholeChainRow {
    int rate;
    int revision;
    uint64_t hash;
};

// Plays the whole run and returns one hash per rate and revision, in order. With `withStems`
// false the song alone plays through the song stages (no stems are loaded), the way a buffer
// whose controls rest takes its first stages over all its frames at once.
inline std::vector<WholeChainRow> runWholeChain(bool withStems = true) {
    TempAudioFolder folder;
    RealtimeEngine engine(nullOptions(44100.0));
    std::vector<model::Stem> stems;
    if (withStems) {
        std::vector<std::string> paths;
        for (int k = 0; k < kStems; ++k) paths.push_back(stemFile(folder, k, 44100));
        bool loaded = false;
        engine.loadStemsIntoEngine(paths, std::vector<float>(kStems, -3.0f), -6.0, std::nullopt, false,
                                   [&](bool ok) { loaded = ok; });
        EXPECT_TRUE(waitFor([&] { return loaded; }));
        stems = processedStems();
    }

    live::LiveDSPProperties& d = engine.dsp();
    testing::toneAndCleanupStagesOn(d);
    testing::dynamicsAndColourStagesOn(d, 44100.0);
    d.dsp_satMultiband = true;
    d.dsp_satLinearPhase = true;
    velmar_realtime_set_analyzer_enabled(engine.realtimeState(), true);
    velmar_realtime_set_scope_enabled(engine.realtimeState(), true);
    velmar_realtime_set_should_play(engine.realtimeState(), true);

    std::vector<WholeChainRow> seen;
    for (const int rate : {44100, 48000}) {
        // Each rate plays from the start of the song, as after a seek.
        const AudioDataPtr box = testing::musicLikeSong(2.0, rate);
        velmar_realtime_set_frame_position(engine.realtimeState(), 0);
        velmar_realtime_set_render_position(engine.realtimeState(), 0.0);
        velmar_realtime_note_transport_seek(engine.realtimeState());
        for (const int revision : {1, 2, 3}) {
            if (withStems) {
                std::set<model::Uuid> listening;
                if (rate == 48000 && revision == 1) listening.insert(stems[3].id);
                engine.updateStemEQ(stems, rate, std::vector<double>(kStems, -18.0), listening, false);
            }
            d.dsp_processingRevision = revision;
            d.dsp_limRelC = static_cast<float>(std::exp(-1.0 / (0.09 * rate)));
            testing::publishMastered(engine);
            Rendered out;
            testing::renderInto(engine, box, kStretch, out, [&](int64_t done) {
                if (done == 2048) engine.publishSaturatorKernels(180.0 + 20.0 * revision, 2800.0);
                if (done == kStretch - 2048) velmar_realtime_request_dsp_reset(engine.realtimeState());
            });
            bool finite = true;
            float peak = 0.0f;
            for (size_t k = 0; k < out.left.size(); ++k) {
                finite = finite && std::isfinite(out.left[k]) && std::isfinite(out.right[k]);
                peak = std::max({peak, std::fabs(out.left[k]), std::fabs(out.right[k])});
            }
            EXPECT_TRUE(finite) << rate << " Hz, revision " << revision;
            // Sound comes out, under the limiter's ceiling: a silent chain would hash the same forever.
            EXPECT_GT(peak, 0.005f) << rate << " Hz, revision " << revision;
            // The limiter's gain is ceiling / peak in single precision, so its product with the peak
            // may round one step above the ceiling.
            EXPECT_LE(peak, std::nextafter(d.dsp_ceiling, 2.0f)) << std::setprecision(9) << peak << " over " << d.dsp_ceiling << " at " << rate
                                           << " Hz, revision " << revision;
            seen.push_back({rate, revision, hashOf(out)});
        }
    }

    return seen;
}

}  // namespace velmar::playback::testing
