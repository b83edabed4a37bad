// The second music-context model: its switch, the Slaney mel matrix, the frame layout of its
// spectrogram, the quiet-excerpt rule, the 16 kHz excerpt, the record from tag lists, and runs with
// fixture models written by the test. Expected numbers are worked by hand (each case says how).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <QSettings>
#include <QTemporaryDir>

#include "smart/music_nn_context_provider.h"
#include "smart/music_nn_feature.h"
#include "smart/nn/model_locator.h"
#include "support/vnn_writer.h"
#include "unit/smart/music_test_support.h"

namespace velmar::smart {
namespace music_nn_context_provider_test {

using model::MusicNNContext;
using music_test_support::OpenWatch;
using music_test_support::writeSong;

// Switch -----------------------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    std::optional<bool> preference;
    std::optional<std::string> environment;
    bool resource;
    bool enabled;
};

class MusicNNSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(MusicNNSwitch, DecidesByResourceThenEnvironmentThenPreference) {
    const SwitchCase c = GetParam();
    std::map<std::string, std::string> environment = {{"HOME", "/root"}};
    if (c.environment) environment["VELMAR_DISABLE_MUSICNN"] = *c.environment;
    EXPECT_EQ(MusicNNFeature::shouldEnable(c.preference, environment, c.resource), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicNNSwitch,
    ::testing::Values(SwitchCase{"MissingResource", std::nullopt, std::nullopt, false, false},
                      SwitchCase{"MissingResourcePreferenceOn", true, std::string("0"), false, false},
                      SwitchCase{"PreferenceFalse", false, std::nullopt, true, false},
                      SwitchCase{"PreferenceTrue", true, std::nullopt, true, true},
                      SwitchCase{"PreferenceAbsent", std::nullopt, std::nullopt, true, true},
                      SwitchCase{"EnvironmentOne", true, std::string("1"), true, false},
                      SwitchCase{"EnvironmentTRUE", std::nullopt, std::string("TRUE"), true, false},
                      SwitchCase{"EnvironmentYes", true, std::string("Yes"), true, false},
                      SwitchCase{"EnvironmentOn", std::nullopt, std::string("on"), true, false},
                      SwitchCase{"EnvironmentZeroPreferenceOn", true, std::string("0"), true, true},
                      SwitchCase{"EnvironmentZeroPreferenceOff", false, std::string("0"), true, false},
                      SwitchCase{"EnvironmentOtherWord", std::nullopt, std::string("disable"), true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets one environment variable for the life of the object, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(MusicNNFeatureSwitch, IsReadAfreshOnEveryQuestion) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const nn::ModelLocator locator({dir.path().toStdString()});
    QSettings preferences(dir.filePath("preferences.ini"), QSettings::IniFormat);
    EXPECT_FALSE(MusicNNFeature::isEnabled(preferences, locator));  // no resource
    nn::vnn_writer::write(dir.filePath("VelmarMusicNN.vnn").toStdString(),
                          nn::vnn_writer::constantModel({1, 187, 96}, std::vector<float>(50, 0.5f)));
    EXPECT_EQ(MusicNNFeature::modelURL(locator), dir.filePath("VelmarMusicNN.vnn").toStdString());
    EXPECT_TRUE(MusicNNFeature::isEnabled(preferences, locator));  // absent preference
    preferences.setValue(MusicNNFeature::PREFERENCE_KEY, false);
    EXPECT_FALSE(MusicNNFeature::isEnabled(preferences, locator));
    preferences.setValue(MusicNNFeature::PREFERENCE_KEY, QStringLiteral("maybe"));  // not a Boolean
    EXPECT_TRUE(MusicNNFeature::isEnabled(preferences, locator));
    {
        const ScopedEnvironment off("VELMAR_DISABLE_MUSICNN", "True");
        EXPECT_FALSE(MusicNNFeature::isEnabled(preferences, locator));
    }
    EXPECT_TRUE(MusicNNFeature::isEnabled(preferences, locator));
}

// Features -------------------------------------------------------------------------------------

TEST(MusicNNFeatures, TheSlaneyScaleTurnsAt15MelAnd1000Hz) {
    EXPECT_EQ(MusicNNContextProvider::melToHz(15.0), 1000.0);
    EXPECT_DOUBLE_EQ(MusicNNContextProvider::melToHz(3.0), 200.0);        // 3 × 200 / 3
    EXPECT_DOUBLE_EQ(MusicNNContextProvider::melToHz(42.0), 6400.0);      // 27 mel above: × 6.4
    EXPECT_NEAR(MusicNNContextProvider::melToHz(45.245640471924965), 8000.0, 1e-9);
}

TEST(MusicNNFeatures, AreaNormalisedTrianglesAtHandComputedBins) {
    // Corners f(i × 45.245640471924965 / 97): band 0 is 0, 31.0967, 62.1933 Hz; bin 1 (31.25 Hz)
    // falls (62.1933 − 31.25) / 31.0967 = 0.99507 and weighs 0.99507 × 2 / 62.1933. Band 31 is
    // 963.996, 995.093, 1027.377 Hz: bin 31 (968.75 Hz) rises 0.152863, weight × 2 / 63.3805; bin 32
    // (1000 Hz) falls 0.848008. Band 60 is 2442.150, 2521.738, 2603.919 Hz; bin 81 (2531.25 Hz)
    // falls 0.884251.
    const std::vector<float> m = MusicNNContextProvider::makeMelMatrix();
    ASSERT_EQ(m.size(), 257u * 96u);
    const auto at = [&](int bin, int band) { return m[static_cast<std::size_t>(bin * 96 + band)]; };
    EXPECT_NEAR(at(0, 0), 0.0, 1e-12);
    EXPECT_NEAR(at(1, 0), 0.03199922190480566, 1e-8);
    EXPECT_EQ(at(2, 0), 0.0f);
    EXPECT_NEAR(at(31, 31), 0.004823668274121838, 1e-8);
    EXPECT_NEAR(at(32, 31), 0.026759281453569796, 1e-8);
    EXPECT_NEAR(at(81, 60), 0.010932313498315815, 1e-8);
    EXPECT_EQ(at(84, 60), 0.0f);
    EXPECT_EQ(&MusicNNContextProvider::melMatrix(), &MusicNNContextProvider::melMatrix());
    EXPECT_EQ(MusicNNContextProvider::melMatrix(), m);
}

// An impulse at sample 256 t lies at the centre of frame t's window (weight 1, a flat spectrum of
// power 1) and at a window edge of every other frame that reaches it (weight 0).
struct ImpulseCase {
    std::size_t sample;
    int frame;
};

class MusicNNFrames : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(MusicNNFrames, EachFrameIsCentredOnItsHop) {
    std::vector<float> excerpt(48000, 0.0f);
    excerpt[GetParam().sample] = 1.0f;
    const std::vector<float> tensor = *MusicNNContextProvider::logMelFeatures(excerpt);
    ASSERT_EQ(tensor.size(), 187u * 96u);
    const std::vector<float>& mel = MusicNNContextProvider::melMatrix();
    for (int t = 0; t < 187; ++t) {
        for (int b = 0; b < 96; ++b) {
            double flat = 0.0;  // power 1 in every bin: the band's column sum
            for (int k = 0; k < 257; ++k) flat += mel[static_cast<std::size_t>(k * 96 + b)];
            const double expected = t == GetParam().frame ? std::log10(10000.0 * flat + 1.0) : 0.0;
            ASSERT_NEAR(tensor[static_cast<std::size_t>(t * 96 + b)], expected, 2e-5) << "frame " << t << " band " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Impulses, MusicNNFrames,
                         ::testing::Values(ImpulseCase{0, 0}, ImpulseCase{256, 1}, ImpulseCase{25600, 100},
                                           ImpulseCase{47616, 186}));

TEST(MusicNNFeatures, AShortExcerptHasNoTensor) {
    EXPECT_FALSE(MusicNNContextProvider::logMelFeatures(std::vector<float>(47999, 0.1f)));
}

TEST(MusicNNFeatures, AnRMSAtOrBelowTheLimitIsTooQuiet) {
    // The float nearest 5e-5 lies just below it: RMS at most the limit, skipped; the next float up
    // lies above it.
    const float limit = 0.00005f;
    ASSERT_LT(static_cast<double>(limit), 0.00005);
    EXPECT_FALSE(MusicNNContextProvider::loudEnough(std::vector<float>(48000, limit)));
    EXPECT_FALSE(MusicNNContextProvider::loudEnough(std::vector<float>(48000, -limit)));
    EXPECT_TRUE(MusicNNContextProvider::loudEnough(std::vector<float>(48000, std::nextafter(limit, 1.0f))));
    EXPECT_FALSE(MusicNNContextProvider::loudEnough(std::vector<float>(48000, 0.0f)));
}

// Reading an excerpt ----------------------------------------------------------------------------

class MusicNNReadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string file(const char* name) const { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(MusicNNReadTest, AShortSongIsConvertedFromItsRateAndPaddedWithZeros) {
    // 2 s of stereo 0.5 / 0.1 at 44.1 kHz: channels averaged to 0.3, 32000 samples at 16 kHz, then
    // zeros. A start past the end is moved back to 0 (the last 3 s begin before the song).
    std::vector<float> frames;
    for (int i = 0; i < 2 * 44100; ++i) {
        frames.push_back(0.5f);
        frames.push_back(0.1f);
    }
    writeSong(file("short.wav"), 44100, 2, frames);
    const std::optional<std::vector<float>> excerpt = MusicNNContextProvider::readSection(file("short.wav"), 0.0);
    ASSERT_TRUE(excerpt);
    ASSERT_EQ(excerpt->size(), 48000u);
    for (std::size_t i = 1000; i < 31000; i += 997) EXPECT_NEAR((*excerpt)[i], 0.3f, 1e-3) << i;
    for (std::size_t i = 32100; i < 48000; ++i) ASSERT_EQ((*excerpt)[i], 0.0f) << i;
    EXPECT_EQ(MusicNNContextProvider::readSection(file("short.wav"), 100.0), excerpt);
}

TEST_F(MusicNNReadTest, ALongSongIsReadFromTheStartAndNonFiniteSamplesDropTheExcerpt) {
    // 8 s at 16 kHz whose value is the second it lies in; one NaN in second 6.
    std::vector<float> samples(8 * 16000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i / 16000) / 10.0f;
    samples[6 * 16000 + 5] = std::numeric_limits<float>::quiet_NaN();
    writeSong(file("long.wav"), 16000, 1, samples);
    const std::optional<std::vector<float>> excerpt = MusicNNContextProvider::readSection(file("long.wav"), 2.0);
    ASSERT_TRUE(excerpt);
    EXPECT_NEAR((*excerpt)[8000], 0.2f, 1e-3);   // 2.5 s
    EXPECT_NEAR((*excerpt)[24000], 0.3f, 1e-3);  // 3.5 s
    EXPECT_FALSE(MusicNNContextProvider::readSection(file("long.wav"), 4.0));
    EXPECT_FALSE(MusicNNContextProvider::readSection(file("missing.wav"), 0.0));
}

// The record ------------------------------------------------------------------------------------

std::vector<double> tags(std::initializer_list<std::pair<int, double>> set, std::size_t size = 50) {
    std::vector<double> list(size, 0.0);
    for (const auto& [index, value] : set) list[static_cast<std::size_t>(index)] = value;
    return list;
}

TEST(MusicNNRecord, FamilyEvidenceIsTheLargestWeightedTag) {
    // Tag 6 (weight 0.9 for electronicDance); tag 40 (jazz 0.24, rhythmicContemporary 0.8,
    // hipHopRNB 0.32); tag 32 (acousticFolk 0.45, rockMetal 0.42); tag 28 (ambientCinematic 1).
    const std::array<double, 9> e = MusicNNContextProvider::familyEvidence(tags({{6, 1.0}, {40, 0.5}, {32, 1.0}, {28, 0.2}}));
    const std::array<double, 9> expected = {0.9, 0.45, 0.12, 0.0, 0.0, 0.4, 0.16, 0.42, 0.2};
    for (std::size_t f = 0; f < 9; ++f) EXPECT_NEAR(e[f], expected[f], 1e-15) << f;
}

TEST(MusicNNRecord, ClassicalOrchestralIsAlwaysZero) {
    const MusicNNContext c = *MusicNNContextProvider::context({std::vector<double>(50, 1.0)});
    EXPECT_EQ(c.classicalOrchestral, 0.0);
    EXPECT_EQ(c.rockMetal, 1.0);
    EXPECT_EQ(c.strongestTagScore, 1.0);
}

TEST(MusicNNRecord, ListsOfAnotherLengthAreDroppedAndOneListAgreesFully) {
    EXPECT_EQ(MusicNNContextProvider::context({tags({{4, 0.9}}, 49)}), std::nullopt);
    EXPECT_EQ(MusicNNContextProvider::context({}), std::nullopt);
    const MusicNNContext c = *MusicNNContextProvider::context({tags({{4, 0.9}}, 49), tags({{9, 0.7}, {20, 0.3}}), tags({{4, 0.8}}, 51)});
    EXPECT_EQ(c.sectionsAnalyzed, 1);
    EXPECT_EQ(c.sectionAgreement, 1.0);
    EXPECT_EQ(c.jazz, 0.7);
    EXPECT_EQ(c.acousticFolk, 0.3);
    EXPECT_EQ(c.strongestTagScore, 0.7);
}

TEST(MusicNNRecord, TwoListsAverageAndAgreeByTheirDeviation) {
    // electronicDance 1 and 0: mean 0.5, deviation 0.5; the other families agree at 0. Agreement
    // 1 − 3 × 0.5 / 9 = 0.8333.
    const MusicNNContext c = *MusicNNContextProvider::context({tags({{4, 1.0}}), tags({})});
    EXPECT_EQ(c.sectionsAnalyzed, 2);
    EXPECT_EQ(c.electronicDance, 0.5);
    EXPECT_NEAR(c.sectionAgreement, 1.0 - 3.0 * 0.5 / 9.0, 1e-15);
    EXPECT_EQ(c.strongestTagScore, 1.0);
}

// Whole runs -----------------------------------------------------------------------------------

nn::Model loadedTagger(const std::vector<float>& scores) {
    const std::string bytes = nn::vnn_writer::constantModel({1, 187, 96}, scores).bytes();
    return *nn::Model::parse({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
}

TEST_F(MusicNNReadTest, ATaggerOfFortyNineTagsDropsEveryExcerpt) {
    std::vector<float> tone(4 * 16000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * static_cast<float>(std::sin(0.3 * static_cast<double>(i)));
    writeSong(file("tone.wav"), 16000, 1, tone);
    const nn::Model fortyNine = loadedTagger(std::vector<float>(49, 0.5f));
    EXPECT_EQ(MusicNNContextProvider::analyze(file("tone.wav"), {0.0, 1.0}, &fortyNine), std::nullopt);
    std::vector<float> fifty(50, 0.1f);
    fifty[9] = 0.6f;
    const nn::Model tagger = loadedTagger(fifty);
    const std::optional<MusicNNContext> c = MusicNNContextProvider::analyze(file("tone.wav"), {0.0, 1.0}, &tagger);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sectionsAnalyzed, 2);
    EXPECT_FLOAT_EQ(c->jazz, 0.6f);
    EXPECT_FLOAT_EQ(c->strongestTagScore, 0.6f);
}

TEST_F(MusicNNReadTest, ASilentSongIsSkippedAndASwitchedOffModelReadsNoFile) {
    writeSong(file("silence.wav"), 16000, 1, std::vector<float>(4 * 16000, 0.0f));
    const nn::Model tagger = loadedTagger(std::vector<float>(50, 0.5f));
    EXPECT_EQ(MusicNNContextProvider::analyze(file("silence.wav"), {0.0}, &tagger), std::nullopt);

    OpenWatch watch(file("silence.wav"));
    EXPECT_EQ(MusicNNContextProvider::analyze(file("silence.wav"), {0.0, 1.0}, nullptr), std::nullopt);
    if (!MusicNNFeature::modelURL()) {
        const QSettings preferences(dir.filePath("preferences.ini"), QSettings::IniFormat);
        EXPECT_EQ(MusicNNContextProvider::analyze(file("silence.wav"), {0.0, 1.0}, preferences), std::nullopt);
        EXPECT_EQ(MusicNNContextProvider::model(), nullptr);
    }
    EXPECT_EQ(watch.opens(), 0);
}

TEST_F(MusicNNReadTest, OnlyATaggerOfTheRightShapeLoads) {
    const std::string path = file("VelmarMusicNN.vnn");
    nn::vnn_writer::write(path, nn::vnn_writer::constantModel({1, 187, 96}, std::vector<float>(50, 0.5f)));
    EXPECT_TRUE(MusicNNContextProvider::loadModel(path));
    nn::vnn_writer::write(path, nn::vnn_writer::constantModel({1, 96, 187}, std::vector<float>(50, 0.5f)));
    EXPECT_FALSE(MusicNNContextProvider::loadModel(path));
    nn::vnn_writer::VnnFile renamed = nn::vnn_writer::constantModel({1, 187, 96}, std::vector<float>(50, 0.5f));
    renamed.outputName = "scores";
    nn::vnn_writer::write(path, renamed);
    EXPECT_FALSE(MusicNNContextProvider::loadModel(path));
}

}  // namespace music_nn_context_provider_test
}  // namespace velmar::smart
