// Preparing a headphone monitor from a monitoring configuration, and the gain-match calibration,
// against values derived by hand or computed from the test noise's own definition.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "live/dsp/mastering_dsp_math.h"
#include "playback/monitoring/headphone_setup.h"
#include "playback/output/denormals.h"

namespace velmar::playback {
namespace headphone_setup_test {

using headphones::EQBandType;

HeadphoneMonitoringConfiguration configuration(const std::string& room = "off", bool gainMatch = false) {
    HeadphoneMonitoringConfiguration c;
    c.preset.id = ZERO_UUID;
    c.preset.name = "Monitoring";
    c.preset.roomID = room;
    c.preset.gainMatch = gainMatch;
    // A flat chain: no crossfeed either.
    c.preset.crossfeed = 0.0;
    c.enabled = true;
    return c;
}

// Level in dB of the monitor's left output against its input delayed by 512, for a 100 Hz sine.
double levelDB(live::HeadphoneMonitor& monitor, float amount) {
    const double rate = monitor.sampleRate;
    std::vector<float> in(8192);
    for (size_t n = 0; n < in.size(); ++n) in[n] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 100.0 * n / rate));
    double eIn = 0.0, eOut = 0.0;
    for (size_t n = 0; n < in.size(); ++n) {
        float l = in[n], r = in[n];
        monitor.process(l, r, amount, 1.0f);
        if (n < 4096) continue;
        eIn += double(in[n - 512]) * in[n - 512];
        eOut += double(l) * l;
    }
    return 10.0 * std::log10(eOut / eIn);
}

// The calibration's match for a chain that only delays by 512 frames, worked out from the test
// noise's definition: three seeded generators, each low-passed and with its slow mean removed,
// mixed by a common share of 0.7, 0.35 and 0.08 over thirds of the run.
double delayOnlyMatchDB(double rate, int total, int warmUp) {
    uint64_t seeds[3] = {25214903917ull, 51807969571ull, 50153319799ull};
    float f1[3] = {0, 0, 0}, f2[3] = {0, 0, 0};
    std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
    for (int n = 0; n < total; ++n) {
        float noise[3];
        for (int k = 0; k < 3; ++k) {
            seeds[k] = seeds[k] * 6364136223846793005ull + 1442695040888963407ull;
            const float u = static_cast<float>(static_cast<double>(seeds[k] >> 33) / 2147483648.0);
            f1[k] += (u - f1[k]) * 0.35f;
            f2[k] += (f1[k] - f2[k]) * 0.004f;
            noise[k] = f1[k] - f2[k];
        }
        const int third = static_cast<int>(int64_t{n} * 3 / total);
        const float w = third == 0 ? 0.7f : third == 1 ? 0.35f : 0.08f;
        left[static_cast<size_t>(n)] = (noise[1] * std::sqrt(1.0f - w) + noise[0] * std::sqrt(w)) * 0.16f;
        right[static_cast<size_t>(n)] = (noise[2] * std::sqrt(1.0f - w) + noise[0] * std::sqrt(w)) * 0.16f;
    }
    const live::MasteringDSPMath::KWeighting k = live::MasteringDSPMath::kWeightingCoefficients(rate);
    struct S {
        float z1 = 0, z2 = 0;
    };
    const auto run = [](const live::MasteringDSPMath::BiquadCoefficients& c, S& s, float x) {
        const float y = c.b0 * x + s.z1;
        s.z1 = s.z2 + c.b1 * x - c.a1 * y;
        s.z2 = c.b2 * x - c.a2 * y;
        return y;
    };
    S s[8];
    double eIn = 0.0, eOut = 0.0;
    for (int n = warmUp; n < total; ++n) {
        const size_t i = static_cast<size_t>(n);
        const float dl = n >= 512 ? left[i - 512] : 0.0f, dr = n >= 512 ? right[i - 512] : 0.0f;
        const float a = run(k.highpass, s[0], run(k.shelf, s[1], left[i]));
        const float b = run(k.highpass, s[2], run(k.shelf, s[3], right[i]));
        const float c = run(k.highpass, s[4], run(k.shelf, s[5], dl));
        const float d = run(k.highpass, s[6], run(k.shelf, s[7], dr));
        eIn += double(a * a + b * b);
        eOut += double(c * c + d * d);
    }
    return 10.0 * std::log10(eIn / eOut);
}

TEST(HeadphoneMonitoringConfiguration, TheRoomChoosesCrossfeedAndAnUnknownRoomIsOff) {
    struct Case {
        const char* room;
        double crossfeed;
        bool roomLoaded;
        float heardCrossfeed;
    };
    for (const Case c : {Case{"nowhere", 0.35, false, 0.35f}, Case{"off", 0.5, false, 0.5f},
                         Case{"nearfield", 0.5, true, 0.0f}}) {
        HeadphoneMonitoringConfiguration config = configuration(c.room);
        config.preset.crossfeed = c.crossfeed;
        live::HeadphoneMonitor monitor;
        config.prepare(monitor, 48000.0, false);
        EXPECT_TRUE(monitor.prepared) << c.room;
        EXPECT_TRUE(monitor.fixedLatency) << c.room;
        EXPECT_EQ(monitor.partitions > 0, c.roomLoaded) << c.room;
        EXPECT_EQ(monitor.crossfeedAmount, c.heardCrossfeed) << c.room;
    }
}

TEST(HeadphoneMonitoringConfiguration, GainMatchingDecidesTheMatchAndTheProgrammeMatch) {
    struct Case {
        bool gainMatch;
        bool programMatch;
        bool freeze;
        bool matchEnabled;
    };
    for (const Case c : {Case{false, true, false, false}, Case{true, true, false, true}, Case{true, false, false, false},
                         Case{true, true, true, true}}) {
        HeadphoneMonitoringConfiguration config = configuration("off", c.gainMatch);
        config.preset.programMatch = c.programMatch;
        // A -6 dB preamp: the calibration, when it runs, makes up for it.
        config.preset.profile.preampDB = -6.0;
        live::HeadphoneMonitor monitor;
        config.prepare(monitor, 48000.0, c.freeze);
        EXPECT_EQ(monitor.programMatch.enabled, c.matchEnabled);
        if (!c.gainMatch) {
            EXPECT_EQ(monitor.gainMatchDB, 0.0);
            EXPECT_EQ(monitor.matchGain, 1.0f);
        } else {
            EXPECT_NEAR(monitor.gainMatchDB, 6.0 + delayOnlyMatchDB(48000.0, 60000, 12000), 1e-3);
        }
        EXPECT_NEAR(velmar_headphone_meter_match(monitor.meter), monitor.gainMatchDB, 1e-5);
        EXPECT_EQ(velmar_headphone_meter_peak(monitor.meter), 0.0f);
        EXPECT_EQ(velmar_headphone_meter_progress(monitor.meter), c.freeze ? 1.0f : 0.0f);
    }
}

TEST(HeadphoneMonitoringConfiguration, AFrozenMatchStartsAtTheLearnedValuesAndWithoutThemAtZero) {
    struct Case {
        std::optional<float> gain;
        std::optional<float> reserve;
        float expectedGain;
        float expectedReserve;
    };
    // 10^(2.5/20) = 1.333521, 10^(-1.5/20) = 0.841395.
    for (const Case c : {Case{2.5f, 1.5f, 1.333521f, 0.841395f}, Case{std::nullopt, std::nullopt, 1.0f, 1.0f}}) {
        HeadphoneMonitoringConfiguration config = configuration("off", true);
        config.preset.programMatch = true;
        config.learnedGainDB = c.gain;
        config.learnedReserveDB = c.reserve;
        live::HeadphoneMonitor monitor;
        config.prepare(monitor, 48000.0, true);
        EXPECT_EQ(monitor.programMatch.acceptedBlocks, 30);
        EXPECT_NEAR(monitor.programMatch.gain, c.expectedGain, 1e-5);
        EXPECT_NEAR(monitor.programMatch.reserveGain, c.expectedReserve, 1e-5);
        EXPECT_EQ(velmar_headphone_meter_progress(monitor.meter), 1.0f);
        EXPECT_NEAR(velmar_headphone_meter_match(monitor.meter), c.gain.value_or(0.0f) + monitor.gainMatchDB, 1e-5);
        EXPECT_NEAR(velmar_headphone_meter_reserve(monitor.meter), c.reserve.value_or(0.0f), 1e-6);
    }
}

TEST(HeadphoneMonitoringConfiguration, ThePreampFollowsTheCorrectionPeakAndScalesWithTheAmount) {
    // Preamp -3 dB, one band peaking at about +5 dB far above the 100 Hz probe: -5 dB at full
    // correction, -2.5 dB at half.
    for (const auto& [amount, expectedDB] : {std::pair{1.0f, -5.0}, std::pair{0.5f, -2.5}}) {
        HeadphoneMonitoringConfiguration config = configuration();
        config.preset.profile.id = "probe";
        config.preset.profile.name = "Probe";
        config.preset.profile.preampDB = -3.0;
        config.preset.profile.bands = {HeadphoneProfile::Band{EQBandType::bell, 10000.0, 5.0, 2.0}};
        config.preset.correctionAmount = amount;
        live::HeadphoneMonitor monitor;
        config.prepare(monitor, 48000.0, false);
        EXPECT_NEAR(levelDB(monitor, amount), expectedDB, 0.03) << amount;
    }
}

TEST(HeadphoneMonitoringConfiguration, A4000HzRateGivesAMonitorFor8000HzThatTheStageBypasses) {
    live::HeadphoneOutputStage stage;
    configuration().prepare(*stage.monitors[0], 4000.0, false);
    EXPECT_EQ(stage.monitors[0]->sampleRate, 8000.0);
    RealtimeState* state = velmar_realtime_state_create();
    velmar_realtime_set_headphone_enabled(state, true);
    const auto buffer = stage.begin(state, 4000.0, true);
    EXPECT_FALSE(buffer.active);
    velmar_realtime_state_destroy(state);
}

TEST(HeadphoneMonitoringConfiguration, TheMeasuredStudioWithoutItsResponseThrowsAndLeavesTheMonitor) {
    if (BinauralRoomResponse::measuredRoomAvailable()) GTEST_SKIP() << "the measured studio's response is installed";
    live::HeadphoneMonitor monitor;
    monitor.sampleRate = 44100.0;
    try {
        configuration("iosr_studio", true).prepare(monitor, 48000.0, false);
        FAIL() << "no error";
    } catch (const BinauralRoomResponse::RoomError& error) {
        EXPECT_STREQ(error.what(),
                     "The measured studio response is missing or damaged. Choose another room or reinstall the app.");
    }
    EXPECT_FALSE(monitor.prepared);
    EXPECT_EQ(monitor.sampleRate, 44100.0);
}

TEST(HeadphoneMonitoringConfiguration, AnImportedRoomComesFromItsLibraryFolderOrThrowsItsError) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A stored room whose paths are impulses: left to left and right to right, 0.5 across.
    BinauralRoomResponse stored;
    stored.leftToLeft = stored.rightToRight = std::vector<float>(2048, 0.0f);
    stored.leftToRight = stored.rightToLeft = std::vector<float>(2048, 0.0f);
    stored.leftToLeft[0] = stored.rightToRight[0] = 1.0f;
    stored.leftToRight[10] = stored.rightToLeft[10] = 0.5f;
    const HeadphoneRoomAsset asset{"A1B2C3D4-0000-0000-0000-000000000007", "Booth", 48000.0, 2048};
    QFile file(folder.filePath(QString::fromStdString(asset.id + ".vhr")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(HeadphoneRoomLibrary::encode(stored, 48000.0));
    file.close();

    HeadphoneMonitoringConfiguration config = configuration("nearfield");
    config.preset.crossfeed = 0.5;
    config.imported = asset;
    config.importedRoomDirectory = folder.path().toStdString();
    live::HeadphoneMonitor monitor;
    config.prepare(monitor, 48000.0, false);
    EXPECT_EQ(monitor.partitions, 4);
    EXPECT_EQ(monitor.crossfeedAmount, 0.0f);

    config.imported = HeadphoneRoomAsset{"A1B2C3D4-0000-0000-0000-000000000008", "Gone", 48000.0, 2048};
    live::HeadphoneMonitor untouched;
    EXPECT_THROW(
        {
            try {
                config.prepare(untouched, 48000.0, false);
            } catch (const HeadphoneRoomLibrary::ImportError& error) {
                EXPECT_STREQ(error.what(), HEADPHONE_ROOM_MISSING);
                throw;
            }
        },
        HeadphoneRoomLibrary::ImportError);
    EXPECT_FALSE(untouched.prepared);
}

// ---- Gain-match calibration ----

TEST(HeadphoneGainMatch, AFlatChainMatchesNearZeroAndAt8kHzTheRunIs16000Frames) {
    struct Case {
        double rate;
        int total;
        int warmUp;
    };
    for (const Case c : {Case{48000.0, 60000, 12000}, Case{8000.0, 16000, 2000}}) {
        live::HeadphoneMonitor monitor;
        configuration("off", true).prepare(monitor, c.rate, false);
        const double expected = delayOnlyMatchDB(c.rate, c.total, c.warmUp);
        EXPECT_NEAR(monitor.gainMatchDB, expected, 1e-4) << c.rate;
        EXPECT_LT(std::fabs(monitor.gainMatchDB), 0.1) << c.rate;
        EXPECT_EQ(monitor.processedSamples, 0) << "left reset";
    }
    // A 10000-frame run would have measured something else.
    EXPECT_GT(std::fabs(delayOnlyMatchDB(8000.0, 16000, 2000) - delayOnlyMatchDB(8000.0, 10000, 2000)), 1e-3);
}

TEST(HeadphoneGainMatch, TheTrimHasNoEffectAndTheSameSetupMatchesTheSameTwice) {
    HeadphoneMonitoringConfiguration config = configuration("nearfield", true);
    config.preset.programMatch = false;
    live::HeadphoneMonitor first, second, trimmed;
    config.prepare(first, 48000.0, false);
    config.prepare(second, 48000.0, false);
    config.preset.trimDB = 9.0;
    config.prepare(trimmed, 48000.0, false);
    EXPECT_GT(first.partitions, 0);
    EXPECT_NE(first.gainMatchDB, 0.0);
    EXPECT_EQ(first.gainMatchDB, second.gainMatchDB);
    EXPECT_EQ(first.gainMatchDB, trimmed.gainMatchDB);
    EXPECT_NEAR(trimmed.trimGain, std::pow(10.0f, 9.0f / 20.0f), 1e-5);
}

// The left output of a prepared monitor for a chirp, at a live correction amount.
std::vector<float> chirpOutput(live::HeadphoneMonitor& monitor, float amount) {
    std::vector<float> out(2048);
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = double(n) / monitor.sampleRate;
        float l = 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * (60.0 + 4000.0 * t) * t)), r = -l;
        monitor.process(l, r, amount, 1.0f);
        out[n] = l;
    }
    return out;
}

// A match is measured once for a setup and taken again for the same one: the one taken is the one
// a measurement gives, for every part of the setup changed alone (a match kept for another setup
// would differ from it), and the monitor then plays to the bit as a measured one.
TEST(HeadphoneGainMatch, AKeptMatchIsTheMeasuredOneAndEachChangeOfTheSetupMeasuresAgain) {
    struct Case {
        const char* change;
        double rate;
        void (*edit)(HeadphoneMonitoringConfiguration&);
    };
    const auto base = [] {
        HeadphoneMonitoringConfiguration c = configuration("off", true);
        c.preset.programMatch = false;
        c.preset.profile.bands = {{EQBandType::bell, 2000.0, -6.0, 1.0}};
        c.preset.correctionAmount = 0.75;
        return c;
    };
    const std::vector<Case> cases{
        {"nothing", 8000.0, [](HeadphoneMonitoringConfiguration&) {}},
        {"rate", 11025.0, [](HeadphoneMonitoringConfiguration&) {}},
        {"room", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.roomID = "nearfield"; }},
        {"room mix", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.roomID = "nearfield"; c.preset.roomMix = 0.4; }},
        {"crossfeed", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.crossfeed = 0.8; }},
        {"correction band", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.profile.bands[0].gainDB = -9.0; }},
        {"correction amount", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.correctionAmount = 0.3; }},
        {"listening target", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.calibration.trebleDB = -4.0; }},
        {"target headroom", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.calibration.bassDB = 5.0; }},
        {"preamp", 8000.0, [](HeadphoneMonitoringConfiguration& c) { c.preset.profile.preampDB = -3.0; }},
    };
    std::vector<double> matches;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            HeadphoneMonitoringConfiguration config = base();
            c.edit(config);
            live::HeadphoneMonitor taken, measured;
            config.prepare(taken, c.rate, false);
            config.prepare(measured, c.rate, false);
            // Measured again from scratch, as the preparation leaves the monitor before its match.
            measured.matchGain = 1.0f;
            measured.gainMatchDB = 0.0;
            measured.reset();
            {
                const ScopedDenormalFlush flush;
                measured.calibrateGainMatch();
            }
            EXPECT_EQ(taken.gainMatchDB, measured.gainMatchDB) << c.change << " pass " << pass;
            EXPECT_EQ(taken.matchGain, measured.matchGain) << c.change << " pass " << pass;
            if (pass == 0) matches.push_back(taken.gainMatchDB);
        }
    }
    // Each change moves the match: a key without it would have taken another setup's.
    for (size_t i = 1; i < matches.size(); ++i) EXPECT_NE(matches[i], matches[0]) << cases[i].change;

    // Taken or measured, the monitor plays the same, also at a live amount the setup does not have
    // (its filters glide from the same place; at 44.1 kHz the glide outlasts the monitor's latency,
    // so it is heard). A rate no other case uses: the first is measured.
    HeadphoneMonitoringConfiguration config = base();
    config.preset.crossfeed = 0.5;
    live::HeadphoneMonitor first, again;
    config.prepare(first, 44100.0, false);
    config.prepare(again, 44100.0, false);
    for (const float amount : {0.2f, 0.75f}) EXPECT_EQ(chirpOutput(again, amount), chirpOutput(first, amount)) << amount;
}

}  // namespace headphone_setup_test
}  // namespace velmar::playback
