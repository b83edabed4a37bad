// The first music-context model: excerpt starts, excerpt reading, the log-mel patch, the record
// built from score lists, and whole runs with fixture models written by the test. Expected numbers
// are worked by hand from the definitions (each case says how).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

#include "bridge/decoded_input_cache.h"
#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "smart/genre_probabilities.h"
#include "smart/music_context_advisor.h"
#include "smart/nn/model_locator.h"
#include "support/vnn_writer.h"
#include "unit/smart/music_test_support.h"

namespace velmar::smart {
namespace music_context_advisor_test {

using model::DecisionSection;
using model::MusicContext;
using music_test_support::OpenWatch;
using music_test_support::writeSong;

DecisionSection section(double startSec, double scoreDB) {
    DecisionSection s;
    s.startSec = startSec;
    s.durationSec = 2.0;
    s.scoreDB = scoreDB;
    return s;
}

// 521 scores, 0 except the positions given: with a median of 0 the normalised list is the list.
std::vector<float> scoreList(std::initializer_list<std::pair<std::size_t, float>> set, std::size_t size = 521) {
    std::vector<float> scores(size, 0.0f);
    for (const auto& [index, value] : set) scores[index] = value;
    return scores;
}

nn::Model loaded(const nn::vnn_writer::VnnFile& file) {
    const std::string bytes = file.bytes();
    return *nn::Model::parse({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
}

nn::Model constantClassifier(const std::vector<float>& scores) {
    return loaded(nn::vnn_writer::constantModel({1, 96, 64}, scores));
}

class MusicContextAdvisorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string file(const char* name) const { return dir.filePath(name).toStdString(); }

    // A mono song of `seconds` at `rate`: a quiet 440 Hz tone.
    std::string song(const char* name, double seconds, int rate = 16000) const {
        std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
        writeSong(file(name), rate, 1, samples);
        return file(name);
    }

    QTemporaryDir dir;
};

// Starts ---------------------------------------------------------------------------------------

TEST_F(MusicContextAdvisorTest, NoSectionsAndAnUnopenableFileGiveTheStartZeroAndNoResult) {
    const std::string missing = file("missing.wav");
    EXPECT_EQ(MusicContextAdvisor::representativeStarts(missing, nullptr), std::vector<double>{0.0});
    const nn::Model classifier = constantClassifier(scoreList({{132, 0.9f}}));
    EXPECT_EQ(MusicContextAdvisor::analyze(missing, nullptr, &classifier, nullptr), std::nullopt);
}

TEST_F(MusicContextAdvisorTest, LouderSectionsComeFirstAndAStartExactlyOneAndAHalfSecondsAwayIsAccepted) {
    // 10 s (score 0) first; 11.5 s lies exactly 1.5 s from it: accepted; 8.51 s lies 1.49 s from
    // 10 s: skipped; -3 s counts as 0 and lies far from both. Equal scores keep their order.
    const std::vector<DecisionSection> focus = {section(8.51, -2.0), section(11.5, -1.0), section(10.0, 0.0),
                                                section(-3.0, -5.0), section(30.0, -5.0)};
    EXPECT_EQ(MusicContextAdvisor::representativeStarts(file("missing.wav"), &focus),
              (std::vector<double>{10.0, 11.5, 0.0, 30.0}));
}

TEST_F(MusicContextAdvisorTest, FourSectionsAndALongFileGiveSixStarts) {
    // 100 s: usable 99.025 s; 0.08 of it (7.922 s) lies 0.922 s from 7 s: skipped; 0.32 (31.688 s)
    // and 0.58 (57.4345 s) are taken; 0.84 would be a seventh.
    const std::string path = song("long.wav", 100.0, 1000);
    const std::vector<DecisionSection> focus = {section(1, -1), section(3, -2), section(5, -3), section(7, -4),
                                                section(20, -5)};
    const std::vector<double> starts = MusicContextAdvisor::representativeStarts(path, &focus);
    ASSERT_EQ(starts.size(), 6u);
    EXPECT_EQ(std::vector<double>(starts.begin(), starts.begin() + 4), (std::vector<double>{1, 3, 5, 7}));
    EXPECT_NEAR(starts[4], 31.688, 1e-9);
    EXPECT_NEAR(starts[5], 57.4345, 1e-9);
}

TEST_F(MusicContextAdvisorTest, AHalfSecondSongHasOneStartAndIsStretchedOverTheWholeExcerpt) {
    // 8000 frames of a ramp i / 8000: sample i of the 15600 lies at 7999 / 15599 × i, so its value
    // is that position / 8000.
    std::vector<float> ramp(8000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 8000.0f;
    writeSong(file("short.wav"), 16000, 1, ramp);
    EXPECT_EQ(MusicContextAdvisor::representativeStarts(file("short.wav"), nullptr), std::vector<double>{0.0});
    const std::optional<std::vector<float>> excerpt = MusicContextAdvisor::readSection(file("short.wav"), 0.0);
    ASSERT_TRUE(excerpt);
    ASSERT_EQ(excerpt->size(), 15600u);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{7800}, std::size_t{12345}, std::size_t{15599}})
        EXPECT_NEAR((*excerpt)[i], 7999.0 / 15599.0 * static_cast<double>(i) / 8000.0, 1e-6) << i;
}

TEST_F(MusicContextAdvisorTest, AStartPastTheEndAndAOneFrameExcerptAreSkippedTwoFramesAreStretched) {
    const std::string halfSecond = song("half.wav", 0.5);
    EXPECT_FALSE(MusicContextAdvisor::readSection(halfSecond, 10.0));
    writeSong(file("one.wav"), 16000, 1, {0.5f});
    EXPECT_FALSE(MusicContextAdvisor::readSection(file("one.wav"), 0.0));
    // Two frames 0 and 1: sample i is i / 15599.
    writeSong(file("two.wav"), 16000, 1, {0.0f, 1.0f});
    const std::optional<std::vector<float>> two = MusicContextAdvisor::readSection(file("two.wav"), 0.0);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 15600u);
    EXPECT_EQ((*two)[0], 0.0f);
    EXPECT_NEAR((*two)[7800], 7800.0 / 15599.0, 1e-7);
    EXPECT_EQ((*two)[15599], 1.0f);
}

TEST_F(MusicContextAdvisorTest, ChannelsAreAveragedAndANonFiniteSampleDropsItsExcerpt) {
    // Stereo 0.8 / 0.2 at 16 kHz for 2 s; one NaN at 1.5 s.
    std::vector<float> frames;
    for (int i = 0; i < 32000; ++i) {
        frames.push_back(0.8f);
        frames.push_back(i == 24000 ? std::numeric_limits<float>::quiet_NaN() : 0.2f);
    }
    writeSong(file("stereo.wav"), 16000, 2, frames);
    const std::optional<std::vector<float>> clean = MusicContextAdvisor::readSection(file("stereo.wav"), 0.0);
    ASSERT_TRUE(clean);
    EXPECT_TRUE(std::all_of(clean->begin(), clean->end(), [](float v) { return std::abs(v - 0.5f) < 1e-7f; }));
    EXPECT_FALSE(MusicContextAdvisor::readSection(file("stereo.wav"), 1.0));
}

// Features -------------------------------------------------------------------------------------

TEST(MusicContextFeatures, MelPointsRunFromMelOf125HzInEqualSteps) {
    EXPECT_EQ(MusicContextAdvisor::melPoint(0), 185.16953880526845);
    EXPECT_DOUBLE_EQ(MusicContextAdvisor::melPoint(1) - MusicContextAdvisor::melPoint(0), 2588.162314876207 / 65);
    // mel(7500 Hz) = 1127 ln(1 + 7500 / 700) = 2773.3318536820755.
    EXPECT_NEAR(MusicContextAdvisor::melPoint(65), 2773.3318536820755, 1e-9);
}

TEST(MusicContextFeatures, TriangleWeightsAtHandComputedBins) {
    // Band 0 spans mel 185.1695 (125 Hz, bin 4) to 264.8053 with its peak at 224.9874. Bin 5
    // (156.25 Hz) has mel 1127 ln(1 + 156.25 / 700) = 222.9053: rising (222.9053 − 185.1695) /
    // 39.8179 = 0.9477. Bin 6 (187.5 Hz, mel 267.2) lies above the band.
    const std::vector<float>& w = MusicContextAdvisor::melWeights();
    ASSERT_EQ(w.size(), 64u * 257u);
    EXPECT_EQ(w[4], 0.0f);
    EXPECT_NEAR(w[5], 0.9476904648443717, 1e-6);
    EXPECT_EQ(w[6], 0.0f);
}

TEST(MusicContextFeatures, SilenceGivesTheLogOfTheOffsetInEveryCell) {
    const std::vector<float> silence(15600, 0.0f);
    const std::optional<std::vector<float>> patch = MusicContextAdvisor::logMelFeatures(silence);
    ASSERT_TRUE(patch);
    ASSERT_EQ(patch->size(), 96u * 64u);
    const auto floor = static_cast<float>(std::log(0.001));
    EXPECT_TRUE(std::all_of(patch->begin(), patch->end(), [&](float v) { return v == floor; }));
    EXPECT_FALSE(MusicContextAdvisor::logMelFeatures(std::vector<float>(15599, 0.0f)));
}

TEST(MusicContextFeatures, AOneKilohertzSinePeaksInTheBandsHoldingOneKilohertz) {
    // mel(1000 Hz) = 999.99: inside band 19 (941.7...1021.3) and band 20 (981.5...1061.2) only.
    std::vector<float> sine(15600);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 16000.0));
    const std::vector<float> patch = *MusicContextAdvisor::logMelFeatures(sine);
    for (int t = 0; t < 96; ++t) {
        const auto row = patch.begin() + t * 64;
        const auto loudest = std::max_element(row, row + 64) - row;
        EXPECT_TRUE(loudest == 19 || loudest == 20) << "frame " << t << " band " << loudest;
    }
}

// The record ------------------------------------------------------------------------------------

TEST(MusicContextRecord, ScoresAreNormalisedAgainstTheirOwnMedianWithAFloorOnTheScale) {
    // Median 0.5 (odd count), scale 1 − 0.5: 0.9 → 0.8, 0.95 → 0.9, values below the median → 0.
    const std::vector<double> odd = MusicContextAdvisor::normalized({0.1, 0.5, 0.9, 0.95, 0.2});
    const std::vector<double> oddExpected = {0, 0, 0.8, 0.9, 0};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(odd[i], oddExpected[i], 1e-12);
    // Median (0.96 + 0.97) / 2 = 0.965 (even count); 1 − 0.965 is below the floor, so the scale is
    // 0.08: 0.99 → 0.3125, 0.97 → 0.0625.
    const std::vector<double> floored = MusicContextAdvisor::normalized({0.96, 0.95, 0.97, 0.99});
    const std::vector<double> expected = {0.0, 0.0, 0.0625, 0.3125};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(floored[i], expected[i], 1e-12);
}

std::vector<double> doubles(const std::vector<float>& values) { return {values.begin(), values.end()}; }

TEST(MusicContextRecord, EveryFieldReadsItsPositionOrTheLargestOfItsGroup) {
    const std::vector<double> list = doubles(scoreList({{132, 0.9f}, {234, 0.4f}, {269, 0.3f}, {232, 0.2f}, {230, 0.1f},
                                                        {0, 0.05f}, {507, 0.15f}, {159, 0.6f}, {167, 0.7f}, {249, 0.35f},
                                                        {153, 0.45f}, {211, 0.55f}, {212, 0.65f}, {218, 0.75f},
                                                        {135, 0.25f}, {136, 0.85f}}));
    const MusicContext c = *MusicContextAdvisor::context({list}, std::nullopt);
    EXPECT_FLOAT_EQ(c.music, 0.9f);
    EXPECT_FLOAT_EQ(c.electronic, 0.4f);
    EXPECT_FLOAT_EQ(c.dance, 0.3f);
    EXPECT_FLOAT_EQ(c.acoustic, 0.25f);  // 230, 232, 135, 148, 179
    EXPECT_FLOAT_EQ(c.speech, 0.05f);
    EXPECT_FLOAT_EQ(c.noise, 0.15f);
    EXPECT_FLOAT_EQ(c.percussion, 0.7f);
    EXPECT_FLOAT_EQ(c.vocals, 0.35f);
    EXPECT_FLOAT_EQ(c.tonalInstruments, 0.45f);  // 135, 147, 148, 153, 179
    EXPECT_FLOAT_EQ(c.sustained, 0.45f);         // 24, 249, 153, 179
    EXPECT_FLOAT_EQ(c.jazz, 0.1f);
    EXPECT_FLOAT_EQ(c.classical, 0.2f);
    EXPECT_FLOAT_EQ(*c.pop, 0.55f);
    EXPECT_FLOAT_EQ(*c.hipHop, 0.65f);
    EXPECT_FLOAT_EQ(*c.rock, 0.75f);
    EXPECT_FLOAT_EQ(*c.guitar, 0.25f);
    EXPECT_FLOAT_EQ(*c.electricGuitar, 0.85f);
    EXPECT_EQ(c.sectionsAnalyzed, 1);
    EXPECT_EQ(c.sectionAgreement, 1.0);
    EXPECT_FALSE(c.musicNN);
}

TEST(MusicContextRecord, ShortListsAreDroppedAndNothingRemainsWithoutALongOne) {
    model::MusicNNContext second;
    second.sectionsAnalyzed = 1;
    EXPECT_EQ(MusicContextAdvisor::context({std::vector<double>(507, 0.5)}, second), std::nullopt);
    const std::optional<MusicContext> kept =
        MusicContextAdvisor::context({std::vector<double>(507, 0.5), doubles(scoreList({{132, 0.9f}}, 508))}, second);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sectionsAnalyzed, 1);
    EXPECT_EQ(kept->musicNN, second);
}

TEST(MusicContextRecord, OneExcerptAgreesFullyAndItsExcerptTermIs072) {
    const MusicContext c = *MusicContextAdvisor::context({doubles(scoreList({{132, 1.0f}}))}, std::nullopt);
    EXPECT_EQ(c.sectionAgreement, 1.0);
    // music 1, no speech or noise, agreement 1: the confidence is the excerpt term alone.
    EXPECT_DOUBLE_EQ(contextConfidence(c), 0.72);
}

TEST(MusicContextRecord, IdenticalListsAgreeFullyAndDifferentOnesByTheirDeviation) {
    const std::vector<double> list = doubles(scoreList({{132, 0.9f}, {234, 0.4f}, {160, 0.3f}}));
    const MusicContext same = *MusicContextAdvisor::context({list, list, list}, std::nullopt);
    EXPECT_EQ(same.sectionAgreement, 1.0);
    EXPECT_EQ(same.sectionsAnalyzed, 3);
    // Electronic (234) 0.4 against 0: mean 0.2, deviation 0.2; the other four profile values agree,
    // so the average deviation is 0.04 and the agreement 1 − 3.2 × 0.04 = 0.872.
    const std::vector<double> other = doubles(scoreList({{132, 0.9f}, {160, 0.3f}}));
    EXPECT_NEAR(MusicContextAdvisor::context({list, other}, std::nullopt)->sectionAgreement, 0.872, 1e-7);
}

TEST(MusicContextRecord, SpeechAndNoiseOfPointEightLeaveAFifthOfTheMusic) {
    MusicContext c;
    c.music = 0.5;
    c.speech = 0.5;
    c.noise = 0.4;
    c.sectionAgreement = 1.0;
    c.sectionsAnalyzed = 1;
    // 0.72 × 1 × 0.5 × (1 − min(0.9, 0.8)).
    EXPECT_NEAR(contextConfidence(c), 0.72 * 0.5 * 0.2, 1e-15);
}

// Whole runs -----------------------------------------------------------------------------------

TEST_F(MusicContextAdvisorTest, FixtureModelsGiveTheirScoresForEveryExcerptWithTheSecondModelAttached) {
    // 4 s: usable 3.025 s; starts 0.242 s and 1.7545 s (0.968 s and 2.5410 s lie too close).
    const std::string path = song("four.wav", 4.0, 44100);
    const nn::Model classifier = constantClassifier(scoreList({{132, 0.9f}, {234, 0.4f}, {0, 0.05f}}));
    std::vector<float> tags(50, 0.0f);
    tags[4] = 0.6f;
    const nn::Model tagger = loaded(nn::vnn_writer::constantModel({1, 187, 96}, tags));
    const std::optional<MusicContext> c = MusicContextAdvisor::analyze(path, nullptr, &classifier, &tagger);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sectionsAnalyzed, 2);
    EXPECT_EQ(c->sectionAgreement, 1.0);
    EXPECT_FLOAT_EQ(c->music, 0.9f);
    EXPECT_FLOAT_EQ(c->electronic, 0.4f);
    ASSERT_TRUE(c->musicNN);
    EXPECT_EQ(c->musicNN->sectionsAnalyzed, 2);
    EXPECT_FLOAT_EQ(c->musicNN->electronicDance, 0.6f);
    // Without the second model the record is the same but for `musicNN`.
    const std::optional<MusicContext> alone = MusicContextAdvisor::analyze(path, nullptr, &classifier, nullptr);
    ASSERT_TRUE(alone);
    MusicContext expected = *c;
    expected.musicNN.reset();
    EXPECT_EQ(*alone, expected);
}

TEST_F(MusicContextAdvisorTest, AClassifierOfFiveHundredSevenScoresGivesNoRecord) {
    const std::string path = song("four.wav", 4.0);
    const nn::Model classifier = constantClassifier(scoreList({{132, 0.9f}}, 507));
    const nn::Model tagger = loaded(nn::vnn_writer::constantModel({1, 187, 96}, std::vector<float>(50, 0.5f)));
    EXPECT_EQ(MusicContextAdvisor::analyze(path, nullptr, &classifier, &tagger), std::nullopt);
}

TEST_F(MusicContextAdvisorTest, WithoutAnyModelFileNothingIsReadNothingReturnedAndNothingLogged) {
    if (nn::ModelLocator::standard().locate(nn::ModelLocator::MUSIC_CONTEXT_CORE) ||
        nn::ModelLocator::standard().locate(nn::ModelLocator::MUSIC_NN))
        GTEST_SKIP() << "a model is installed on this machine";
    const std::string path = song("four.wav", 4.0);
    const QSettings preferences(dir.filePath("preferences.ini"), QSettings::IniFormat);
    static int messages = 0;
    messages = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++messages; });
    OpenWatch watch(path);
    const std::vector<DecisionSection> focus = {section(1.0, -3.0)};
    EXPECT_EQ(MusicContextAdvisor::analyze(path, &focus, preferences), std::nullopt);
    EXPECT_EQ(MusicContextAdvisor::model(), nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(watch.opens(), 0);
    EXPECT_EQ(messages, 0);
}

struct UnusableCase {
    const char* name;
    std::string bytes;
};

std::vector<UnusableCase> unusableClassifiers() {
    const nn::vnn_writer::VnnFile good = nn::vnn_writer::constantModel({1, 96, 64}, std::vector<float>(521, 0.5f));
    const std::string bytes = good.bytes();
    nn::vnn_writer::VnnFile transposed = nn::vnn_writer::constantModel({1, 64, 96}, std::vector<float>(521, 0.5f));
    nn::vnn_writer::VnnFile renamed = good;
    renamed.inputName = "features";
    std::string nan = bytes;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nan.data() + nan.size() - 4, &notANumber, 4);
    return {{"Good", bytes},
            {"Truncated", bytes.substr(0, bytes.size() - 2)},
            {"NaNWeight", nan},
            {"WrongInputShape", transposed.bytes()},
            {"WrongInputName", renamed.bytes()}};
}

TEST_F(MusicContextAdvisorTest, OnlyAWholeFiniteModelOfTheRightShapeLoads) {
    for (const UnusableCase& c : unusableClassifiers()) {
        const std::string path = file("VelmarMusicContextCore.vnn");
        nn::vnn_writer::writeBytes(path, c.bytes);
        EXPECT_EQ(MusicContextAdvisor::loadModel(path).has_value(), std::string(c.name) == "Good") << c.name;
    }
}

TEST_F(MusicContextAdvisorTest, AnMP3IsReadThroughItsResolvedWAV) {
    // An MP3 written by libsndfile (LAME), resolved by the decoded-input cache to a float WAV.
    const std::string mp3 = file("song.mp3");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* out = sf_open(mp3.c_str(), SFM_WRITE, &info);
    if (out == nullptr) GTEST_SKIP() << "libsndfile writes no MP3 here";
    std::vector<float> samples(4 * 44100);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / 44100.0));
    sf_writef_float(out, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(out);

    bridge::DecodedInputCache cache(bridge::PrivateTempFolder::under(dir.path().toStdString()));
    const std::string resolved = cache.resolvedPath(mp3, bridge::EngineRunner::nativeExtensions());
    EXPECT_EQ(bridge::lowerCaseExtension(resolved), "wav");
    const nn::Model classifier = constantClassifier(scoreList({{132, 0.9f}}));
    OpenWatch mp3Opens(mp3);
    const std::optional<MusicContext> c = MusicContextAdvisor::analyze(resolved, nullptr, &classifier, nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sectionsAnalyzed, 2);
    EXPECT_EQ(mp3Opens.opens(), 0);
}

}  // namespace music_context_advisor_test
}  // namespace velmar::smart
