// The repair, spectrogram and resonance requests: the argument table row by row, what the
// outcome takes from the engine's output, the spectrogram grid checks and the resonance list.
#include <sndfile.h>

#include <gtest/gtest.h>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "model/records/record.h"
#include "unit/bridge/test_support.h"
#include "unit/comma_locale.h"

namespace velmar::bridge {
namespace repair_requests_test {

using test::ScopedEnv;
using Args = std::vector<std::string>;

model::RepairRenderParams bareRecipe() {
    model::RepairRenderParams p;
    p.deClick = 0.25;
    p.deHum = 0.5;
    p.alignDelaySamples = -1.5;
    p.deClipThresholdDB = -0.3;
    p.deHumBaseHz = 50.0;
    p.deHumHarmonics = 6;
    p.deWarbleMaxCents = 35.0;
    p.deWarblePreserve = 0.8;
    p.transientMaxLiftDB = 6.0;
    p.transientFocusHz = 2500.0;
    p.repairStart = 1.0;  // no span is sent without a main or stem repair
    p.repairEnd = 2.0;
    return p;
}

std::size_t countOf(const Args& args, const std::string& item) {
    return static_cast<std::size_t>(std::count(args.begin(), args.end(), item));
}

// The value that follows an option, "" when the option is absent.
std::string valueOf(const Args& args, const std::string& option) {
    const auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

TEST(RepairRequest, BareRecipeIsTheTwentyThreeAlwaysRows) {
    velmar::test::CommaLocale comma;
    const Args args = EngineRunner::repairArguments("/in.wav", "/out.wav", 1.23456, 7.0, bareRecipe());
    EXPECT_EQ(args, (Args{"repair", "/in.wav", "/out.wav",
                          "--start", "1.2346", "--end", "7.0000",
                          "--de-click", "0.250", "--de-crackle", "0.000", "--de-hum", "0.500",
                          "--de-clip", "0.000", "--de-noise", "0.000", "--de-warble", "0.000",
                          "--transient-reconstruct", "0.000", "--de-ess", "0.000", "--de-reverb", "0.000",
                          "--de-plosive", "0.000", "--uncompress", "0.000", "--align-delay", "-1.5000",
                          "--de-clip-threshold", "-0.300", "--de-hum-base", "50.00", "--de-hum-harmonics", "6",
                          "--de-click-bias", "0.000", "--de-crackle-bias", "0.000",
                          "--de-warble-max-cents", "35.0", "--de-warble-preserve", "0.800",
                          "--transient-max-lift", "6.00", "--transient-focus", "2500.0"}));
    EXPECT_EQ(args.size(), 49u);
}

TEST(RepairRequest, ConditionalRowsFollowTheirSwitches) {
    model::RepairRenderParams stem = bareRecipe();
    stem.stemFidelity = true;
    const Args stemArgs = EngineRunner::repairArguments("i", "o", 0, 1, stem);
    EXPECT_EQ(countOf(stemArgs, "--stem-repair"), 1u);
    EXPECT_EQ(valueOf(stemArgs, "--stem-ess-hz"), "5200.0");
    EXPECT_EQ(valueOf(stemArgs, "--stem-ess-max-db"), "6.0");
    EXPECT_EQ(valueOf(stemArgs, "--stem-reverb-max-db"), "6.0");
    EXPECT_EQ(valueOf(stemArgs, "--stem-reverb-preserve"), "0.9");
    EXPECT_EQ(countOf(stemArgs, "--stem-reverb-unlinked"), 0u);
    EXPECT_EQ(valueOf(stemArgs, "--repair-start"), "1.00000000");
    EXPECT_EQ(valueOf(stemArgs, "--repair-end"), "2.00000000");
    stem.stemReverbLinked = false;
    EXPECT_EQ(countOf(EngineRunner::repairArguments("i", "o", 0, 1, stem), "--stem-reverb-unlinked"), 1u);

    model::RepairRenderParams tuned = bareRecipe();
    tuned.deHum = 0.0;
    tuned.tuning = model::RepairTuning{};
    tuned.tuning->clickSensitivity = 1e-05;
    const Args tunedArgs = EngineRunner::repairArguments("i", "o", 0, 1, tuned);
    EXPECT_EQ(countOf(tunedArgs, "--hum-dynamic"), 0u);  // no hum removal, no dynamic hum
    EXPECT_EQ(valueOf(tunedArgs, "--click-sensitivity"), "1e-05");
    EXPECT_EQ(valueOf(tunedArgs, "--spectral-high"), "10000.0");
    EXPECT_EQ(countOf(tunedArgs, "--noise-adaptive"), 1u);
    EXPECT_EQ(countOf(tunedArgs, "--clip-iterative"), 0u);
    EXPECT_EQ(countOf(tunedArgs, "--repair-start"), 0u);
    tuned.deHum = 0.1;
    EXPECT_EQ(countOf(EngineRunner::repairArguments("i", "o", 0, 1, tuned), "--hum-dynamic"), 1u);

    model::RepairRenderParams clip = bareRecipe();
    clip.clipOnly = true;
    clip.prerollSec = 0.75;
    clip.maxClipSec = 20.8;
    clip.previewGainDB = -1.5;
    clip.matchLoudness = true;
    clip.deltaTool = "de_click";
    clip.uncompressThresholdDB = -18.25;
    const Args clipArgs = EngineRunner::repairArguments("i", "o", 0, 1, clip);
    const Args tail(clipArgs.end() - 12, clipArgs.end());
    EXPECT_EQ(tail, (Args{"--delta", "de_click", "--clip-only", "--preroll", "0.75", "--max-clip", "20.8",
                          "--preview-gain-db", "-1.50000000", "--match-loudness", "--uncompress-threshold",
                          "-18.2500"}));
    clip.previewGainDB = 0.0;
    EXPECT_EQ(countOf(EngineRunner::repairArguments("i", "o", 0, 1, clip), "--preview-gain-db"), 0u);
}

TEST(RepairRequest, EveryOptionIsAcceptedByTheEnginesParser) {
    model::RepairRenderParams all = bareRecipe();
    all.tuning = model::RepairTuning{};
    all.tuning->clipIterative = true;
    all.tuning->spectralReplace = true;
    all.stemFidelity = true;
    all.stemReverbLinked = false;
    all.mainRepair = true;
    all.alignFlipPolarity = true;
    all.noiseProfilePath = "/nowhere/profile.json";
    all.deltaTool = "de_click";
    all.clipOnly = true;
    all.previewGainDB = 1.0;
    all.matchLoudness = true;
    all.uncompressThresholdDB = -20.0;
    Args args = EngineRunner::repairArguments("/nowhere/in.wav", "/nowhere/out.wav", 0.5, 3.0, all);
    // Exit status 2 is a usage error; anything else means every option was understood.
    EXPECT_NE(test::runProgram(test::enginePath(), args), 2);
    args = EngineRunner::resonanceArguments("/nowhere/in.wav", 200, 8000, 8, 0.5, 1, 2, R"([{"type": "bell"}])", 2);
    EXPECT_NE(test::runProgram(test::enginePath(), args), 2);
}

class FakeEngineRepair : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    PrivateTempFolder temp = PrivateTempFolder::under(scratch.path());
    EngineRunner runner{test::fakeEnginePath(), temp};
    std::string wav = scratch.file("in.wav");
    void SetUp() override {
        test::writeAudio(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 22050,
                         [](long i, int) { return test::quietSine(i, 44100); });
    }
};

TEST_F(FakeEngineRepair, OutcomeTakesWhatTheEnginePrintedAndDerivesTheClipStart) {
    model::RepairRenderParams clip = bareRecipe();
    clip.clipOnly = true;
    clip.prerollSec = 0.75;
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"removed_db": -31.5, "preview_gain_db": null, "other": 1})");
        const auto outcome = runner.repair(wav, scratch.file("o.wav"), 0.5, 2.0, clip);
        EXPECT_EQ(outcome, (EngineRunner::RepairOutcome{std::nullopt, 0.0, -31.5, std::nullopt}));
    }
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"clip_start_sec": 3.25, "loudness_match_db": 1.5})");
        EXPECT_EQ(runner.repair(wav, scratch.file("o.wav"), 5.0, 9.0, clip).clipStart, 3.25);
        model::RepairRenderParams whole = bareRecipe();
        const auto outcome = runner.repair(wav, scratch.file("o.wav"), 5.0, 9.0, whole);
        EXPECT_EQ(outcome.clipStart, std::nullopt);  // not a clip, whatever was printed
        EXPECT_EQ(outcome.loudnessMatchDB, 1.5);
    }
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"preview_gain_db": 2.0, "removed_db": "loud"})");
        const auto outcome = runner.repair(wav, scratch.file("o.wav"), 2.0, 3.0, clip);
        EXPECT_EQ(outcome.previewGainDB, std::nullopt);  // an output that does not decode reports nothing
        EXPECT_EQ(outcome.removedDB, std::nullopt);
        EXPECT_EQ(outcome.clipStart, 1.25);
    }
    ScopedEnv fail("VELMAR_FAKE_EXIT", "1");
    EXPECT_THROW(runner.repair(wav, scratch.file("o.wav"), 2.0, 3.0, clip), EngineError);
}

std::string spectrogramOutput(int nFreq, int nTime, std::size_t bytes) {
    const QByteArray grid(static_cast<qsizetype>(bytes), '\x7f');
    return R"({"n_freq": )" + std::to_string(nFreq) + R"(, "n_time": )" + std::to_string(nTime) +
           R"(, "f_min": 20.0, "f_max": 20000.0, "min_db": -100.0, "max_db": 0.0, "data": ")" +
           grid.toBase64().toStdString() + R"("})";
}

TEST_F(FakeEngineRepair, SpectrogramGridMustHoldEveryCell) {
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", spectrogramOutput(140, 320, 44800));
        const auto data = runner.repairSpectrogram(wav, 0, 1, 140, 320);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->cells.size(), 44800u);
        EXPECT_EQ(data->cells[44799], 0x7f);
        EXPECT_EQ(data->fMax, 20000.0);
    }
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", spectrogramOutput(140, 320, 44799));
        EXPECT_FALSE(runner.repairSpectrogram(wav, 0, 1, 140, 320).has_value());
    }
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"n_freq": 1, "n_time": 3, "f_min": 20, "f_max": 20000,
          "min_db": -100, "max_db": 0, "data": "AA\nAA"})");
        EXPECT_FALSE(runner.repairSpectrogram(wav, 0, 1, 1, 3).has_value());
    }
    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"n_freq": 1, "n_time": 3, "f_min": 20, "f_max": 20000, "data": ""})");
        EXPECT_THROW(runner.repairSpectrogram(wav, 0, 1, 1, 3), EngineError);
    }
}

TEST_F(FakeEngineRepair, ResonanceArgumentsAndList) {
    const Args args = EngineRunner::resonanceArguments("/in.wav", 200, 8000.04, 8, 0.5, 1.25, 0, "", 5);
    EXPECT_EQ(args, (Args{"resonances", "/in.wav", "--processing-revision", "3", "--low-hz", "200.0", "--high-hz",
                          "8000.0", "--max-count", "8", "--min-persistence", "0.500", "--trim-start", "1.250",
                          "--trim-end", "0.000"}));
    EXPECT_EQ(valueOf(EngineRunner::resonanceArguments("i", 1, 2, 1, 0, 0, 0, "[]", 0), "--eq-json"), "[]");
    EXPECT_EQ(valueOf(EngineRunner::resonanceArguments("i", 1, 2, 1, 0, 0, 0, "[]", 0), "--processing-revision"), "1");

    {
        ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"resonances": [
          {"id": "r2", "freq_hz": 2500.0, "q": 8.0, "depth_db": 3.0, "enabled": true, "prominence_db": 7.5,
           "persistence": 0.8, "field": "mid"},
          {"id": "r1", "freq_hz": 180.0}]})");
        const auto notches = runner.resonances(wav, 200, 8000, 8, 0.5, 0, 0, "", 2);
        ASSERT_EQ(notches.size(), 2u);
        EXPECT_EQ(notches[0].freqHz, 2500.0);
        EXPECT_EQ(notches[0].field, model::ResonanceField::mid);
        EXPECT_EQ(notches[1].id, "r1");
    }
    const std::string printed = R"({"notches": []})";
    ScopedEnv out("VELMAR_FAKE_STDOUT", printed);
    try {
        runner.resonances(wav, 200, 8000, 8, 0.5, 0, 0, "", 2);
        ADD_FAILURE() << "expected badJSON";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
        EXPECT_EQ(error.value(), printed);
    }
}

TEST(RealEngineSpectrogram, TheEnginesGridDecodes) {
    test::ScratchFolder scratch;
    const std::string song = scratch.file("song.wav");
    test::makeDemoSong(song, 4);
    const EngineRunner runner(test::enginePath(), PrivateTempFolder::under(scratch.path()));
    const auto data = runner.repairSpectrogram(song, 0.5, 3.5, 140, 320);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->nFreq, 140);
    EXPECT_EQ(data->nTime, 320);
    EXPECT_EQ(data->cells.size(), 140u * 320u);
}

}  // namespace
}  // namespace velmar::bridge
