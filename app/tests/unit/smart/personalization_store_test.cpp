// The personalization store: its switch, the examples it learns, the file that keeps them, the
// corrections it recommends and how they are applied. Every store here keeps its preferences and its
// file in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "smart/personalization_store.h"
#include "smart/preference_switch.h"

namespace velmar::smart {
namespace personalization_store_test {

using Deltas = std::map<std::string, double>;

// A song whose features differ from others only in loudness: a loudness step of 0.1 LU moves the
// signature by 0.025 in one of 35 places, an RMS distance of 0.0042 (the same song); 0.2 LU gives
// 0.0085 (another song).
SmartAIAnalysisFeatures song(double lufs) {
    std::vector<double> values(SmartAIAnalysisFeatures::COUNT, 0.0);
    values[0] = lufs;
    return SmartAIAnalysisFeatures(values);
}

// A signature with every entry at `value`: its RMS distance to one at `other` is |value - other|.
std::vector<double> flatSignature(double value) { return std::vector<double>(SmartAIAnalysisFeatures::COUNT, value); }

SmartPreferenceExample example(std::vector<double> signature, Deltas controls, Deltas eqGains = {},
                               double learnedAt = 100.0) {
    SmartPreferenceExample e;
    e.featureSignature = std::move(signature);
    e.controlDeltas = std::move(controls);
    e.eqGainDeltas = std::move(eqGains);
    e.learnedAt = model::Date{learnedAt};
    return e;
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class SmartPersonalization : public ::testing::Test {
protected:
    QString iniPath() const { return dir_.filePath("preferences.ini"); }
    QString dataPath() const { return dir_.filePath("data/Velmar/SmartPreferences.json"); }

    std::vector<SmartPreferenceExample> load() const {
        const std::lock_guard<std::mutex> held(SmartPersonalizationStore::lock());
        return store_.loadUnlocked();
    }
    void save(const std::vector<SmartPreferenceExample>& examples) const {
        const std::lock_guard<std::mutex> held(SmartPersonalizationStore::lock());
        ASSERT_TRUE(store_.saveUnlocked(examples));
    }
    std::optional<SmartPersonalizationRecommendation> recommend(const std::vector<double>& signature) const {
        const std::lock_guard<std::mutex> held(SmartPersonalizationStore::lock());
        return store_.recommendation(signature);
    }
    // Learns a compression change of `delta` for the song.
    void learn(const SmartAIAnalysisFeatures& features, double delta) const {
        store_.record(features, {{{"compression", 0.0}}, {}}, {{{"compression", delta}}, {}});
    }

    QTemporaryDir dir_;
    QSettings settings_{iniPath(), QSettings::IniFormat};
    SmartPersonalizationStore store_{settings_, dataPath()};
};

TEST_F(SmartPersonalization, SwitchIsOnUnlessStoredExactlyAsFalse) {
    struct Case {
        const char* iniText;  // nullptr: no key
        bool enabled;
    };
    const Case cases[] = {
        {nullptr, true},  {"false", false}, {"true", true}, {"0", true},
        {"1", true},      {"FALSE", true},  {"no", true},   {"", true},
    };
    for (const Case& c : cases) {
        // A file of its own per case: preferences read from one file are cached by the process.
        const QString path = dir_.filePath(QString("switch-%1.ini").arg(&c - cases));
        QByteArray text = "[General]\n";
        if (c.iniText) text += QByteArray("velmar.smartPersonalization.enabled=") + c.iniText + "\n";
        writeBytes(path, text);
        const QSettings preferences(path, QSettings::IniFormat);
        EXPECT_EQ(SmartPersonalizationStore(preferences, dataPath()).isEnabled(), c.enabled)
            << (c.iniText ? c.iniText : "(absent)");
    }

    // A Bool written through the injected preferences counts at once, before they reach the disk;
    // a number does not.
    EXPECT_TRUE(store_.isEnabled());
    settings_.setValue(SmartPersonalizationStore::ENABLED_KEY, false);
    EXPECT_FALSE(store_.isEnabled());
    settings_.setValue(SmartPersonalizationStore::ENABLED_KEY, 0);
    EXPECT_EQ(storedSwitch(settings_, SmartPersonalizationStore::ENABLED_KEY), std::nullopt);
    EXPECT_TRUE(store_.isEnabled());
    settings_.setValue(SmartPersonalizationStore::ENABLED_KEY, QStringLiteral("false"));
    EXPECT_EQ(storedSwitch(settings_, SmartPersonalizationStore::ENABLED_KEY), false);
}

TEST_F(SmartPersonalization, SwitchedOffLearnsNothing) {
    settings_.setValue(SmartPersonalizationStore::ENABLED_KEY, false);
    learn(song(-10), 0.1);
    EXPECT_FALSE(QFile::exists(dataPath()));
}

TEST_F(SmartPersonalization, RecordStoresClampedDifferencesOfTheKeysBothSidesHold) {
    // Unix seconds now, from the system clock.
    const auto unixNow = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const double before = unixNow();
    const SmartPersonalizationSnapshot baseline{
        {{"compression", 0.2}, {"drive", 0.3}, {"dynMid", 0.1}, {"width", 100}, {"unlisted", 1}, {"deEss", 0.1}},
        {{"bell1", 2.0}, {"shelf", 0.5}, {"gone", 1.0}}};
    const SmartPersonalizationSnapshot final{
        {{"compression", 0.7}, {"drive", 0.3}, {"dynMid", 0.3}, {"width", 90}, {"unlisted", 2}, {"air", 0.1}},
        {{"bell1", -1.0}, {"shelf", 0.6}, {"new", 1.0}}};
    store_.record(song(-10), baseline, final);

    const std::vector<SmartPreferenceExample> stored = load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].schema, 2);
    // 0.5 on compression is stored as its limit 0.2, -10 on width as -10 (limit 16); a zero change is
    // kept; "dynMid" and keys without a limit are never learned; a key on one side only is skipped.
    EXPECT_EQ(stored[0].controlDeltas, (Deltas{{"compression", 0.2}, {"drive", 0.0}, {"width", -10.0}}));
    ASSERT_EQ(stored[0].eqGainDeltas.size(), 2u);
    EXPECT_EQ(stored[0].eqGainDeltas.at("bell1"), -1.5);
    EXPECT_NEAR(stored[0].eqGainDeltas.at("shelf"), 0.1, 1e-12);
    EXPECT_EQ(stored[0].featureSignature, SmartPersonalizationStore::normalizedSignature(song(-10)));
    // Stored as seconds since 2001-01-01 UTC: Unix seconds minus 978307200.
    EXPECT_GE(stored[0].learnedAt.secondsSinceReferenceDate, before - 978307200.0);
    EXPECT_LE(stored[0].learnedAt.secondsSinceReferenceDate, unixNow() - 978307200.0);

    // One compact array, keys sorted, readable and writable by the owner only.
    const QByteArray text = readBytes(dataPath());
    EXPECT_TRUE(text.startsWith(
        R"([{"controlDeltas":{"compression":0.2,"drive":0.0,"width":-10.0},"eqGainDeltas":{"bell1":-1.5,)"))
        << text.toStdString();
    EXPECT_NE(text.indexOf(R"(],"learnedAt":)"), -1);
    EXPECT_TRUE(text.endsWith(R"(,"schema":2}])")) << text.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dataPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SmartPersonalization, ChangesTooSmallToLearnLeaveTheFileAsItWas) {
    // No file yet: none is made.
    store_.record(song(-10), {{{"compression", 0.0}}, {{"b", 0.0}}}, {{{"compression", 0.0039}}, {{"b", 0.079}}});
    EXPECT_FALSE(QFile::exists(dataPath()));

    learn(song(-10), 0.1);
    const QByteArray before = readBytes(dataPath());
    ASSERT_FALSE(before.isEmpty());
    store_.record(song(-20), {{{"compression", 0.0}, {"drive", 0.1}}, {{"b", 1.0}}},
                  {{{"compression", -0.0039}, {"drive", 0.1}}, {{"b", 1.079}}});
    EXPECT_EQ(readBytes(dataPath()), before);
    // Either threshold alone is enough to learn.
    store_.record(song(-20), {{}, {{"b", 0.0}}}, {{}, {{"b", 0.08}}});
    EXPECT_EQ(load().size(), 2u);
}

TEST_F(SmartPersonalization, TheSameSongAgainReplacesItsExample) {
    learn(song(-10), 0.1);
    learn(song(-10.1), 0.05);  // RMS distance 0.0042: the same song
    std::vector<SmartPreferenceExample> stored = load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0].controlDeltas.at("compression"), 0.05, 1e-12);
    EXPECT_EQ(stored[0].featureSignature, SmartPersonalizationStore::normalizedSignature(song(-10.1)));

    learn(song(-10.3), 0.02);  // 0.0085 from it: another song
    stored = load();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NEAR(stored[1].controlDeltas.at("compression"), 0.02, 1e-12);
    EXPECT_LE(stored[0].learnedAt.secondsSinceReferenceDate, stored[1].learnedAt.secondsSinceReferenceDate);
}

TEST_F(SmartPersonalization, TheFortyNinthExampleRemovesTheOldest) {
    // 48 songs learned at times 1000... in a shuffled file order; the oldest (1000) is the 24th.
    std::vector<SmartPreferenceExample> examples;
    for (int i = 0; i < 48; ++i) {
        const double learnedAt = 1000.0 + (i * 7 + 31) % 48;
        examples.push_back(example(flatSignature(i), {{"drive", 0.01}}, {}, learnedAt));
    }
    save(examples);
    learn(song(-10), 0.1);

    const std::vector<SmartPreferenceExample> stored = load();
    ASSERT_EQ(stored.size(), 48u);
    for (std::size_t i = 0; i < 47; ++i) EXPECT_EQ(stored[i].learnedAt.secondsSinceReferenceDate, 1001.0 + i);
    EXPECT_EQ(stored[47].controlDeltas, (Deltas{{"compression", 0.1}}));
}

TEST_F(SmartPersonalization, ExamplesOfAnotherLayoutAreDroppedOnReading) {
    SmartPreferenceExample oldSchema = example(flatSignature(1), {{"drive", 0.01}});
    oldSchema.schema = 1;
    const std::vector<SmartPreferenceExample> examples = {
        example(flatSignature(0), {{"drive", 0.01}}), oldSchema,
        example(std::vector<double>(34, 0.0), {{"drive", 0.01}}), example(flatSignature(2), {{"drive", 0.02}})};
    save(examples);
    const std::vector<SmartPreferenceExample> stored = load();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], examples[0]);
    EXPECT_EQ(stored[1], examples[3]);
}

TEST_F(SmartPersonalization, AFileThatDoesNotDecodeIsKeptAsideBeforeItIsReplaced) {
    save({example(flatSignature(0), {{"drive", 0.01}})});
    // A second example without "learnedAt" spoils the whole file.
    QByteArray bad = readBytes(dataPath());
    bad.chop(1);
    bad += R"(,{"controlDeltas":{},"eqGainDeltas":{},"featureSignature":[],"schema":2}])";
    writeBytes(dataPath(), bad);
    EXPECT_TRUE(load().empty());
    EXPECT_FALSE(recommend(flatSignature(0)));

    learn(song(-10), 0.1);
    EXPECT_EQ(readBytes(store_.unreadableCopyFileName()), bad);
    EXPECT_EQ(store_.unreadableCopyFileName(), dir_.filePath("data/Velmar/SmartPreferences.unreadable.json"));
    const std::vector<SmartPreferenceExample> stored = load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].controlDeltas, (Deltas{{"compression", 0.1}}));
    // A file that decodes is not copied aside again.
    learn(song(-20), 0.1);
    EXPECT_EQ(readBytes(store_.unreadableCopyFileName()), bad);
    EXPECT_EQ(load().size(), 2u);
}

TEST_F(SmartPersonalization, NothingIsReplacedWhenTheBadFileCannotBeKeptAside) {
    writeBytes(dataPath(), "not json");
    ASSERT_TRUE(QDir().mkpath(store_.unreadableCopyFileName()));  // a folder where the copy would go
    learn(song(-10), 0.1);
    EXPECT_EQ(readBytes(dataPath()), QByteArray("not json"));
}

TEST_F(SmartPersonalization, AFolderThatCannotBeMadeWritesNothing) {
    writeBytes(dir_.filePath("plain"), "a file");
    const SmartPersonalizationStore blocked(settings_, dir_.filePath("plain/Velmar/SmartPreferences.json"));
    blocked.record(song(-10), {{{"compression", 0.3}}, {}}, {{{"compression", 0.4}}, {}});
    EXPECT_EQ(readBytes(dir_.filePath("plain")), QByteArray("a file"));
    EXPECT_FALSE(QFile::exists(blocked.fileName()));
}

TEST_F(SmartPersonalization, ClearDeletesTheFile) {
    learn(song(-10), 0.1);
    ASSERT_TRUE(QFile::exists(dataPath()));
    store_.clear();
    EXPECT_FALSE(QFile::exists(dataPath()));
    EXPECT_TRUE(load().empty());
    store_.clear();  // nothing to delete: no harm
}

TEST_F(SmartPersonalization, StorageIsInTheVelmarFolderOfTheGenericDataLocation) {
    QStandardPaths::setTestModeEnabled(true);
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             "/Velmar/SmartPreferences.json";
    const QString actual = SmartPersonalizationStore::storageURL();
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(SmartPersonalizationStore(settings_).fileName(), SmartPersonalizationStore::storageURL());
}

TEST_F(SmartPersonalization, StrengthGrowsWithNeighboursAndFallsWithDistance) {
    const double edgeWeight = std::exp(-1.35 * 1.44 * 1.44);
    const double nearEdge = std::exp(-0.72 * 1.44 * edgeWeight / (2.0 + edgeWeight)) / 3.0;
    struct Case {
        const char* name;
        std::vector<double> distances;
        std::optional<double> strength;
    };
    const Case cases[] = {
        {"two, however close", {0, 0}, std::nullopt},
        {"three at 0", {0, 0, 0}, 1.0 / 3.0},
        {"four at 0", {0, 0, 0, 0}, 2.0 / 3.0},
        {"five at 0", {0, 0, 0, 0, 0}, 0.82},
        // Equal distances: D / W = 0.5, strength exp(-0.36).
        {"five at 0.5", {0.5, 0.5, 0.5, 0.5, 0.5}, 0.697676326071031},
        // 1/3 x exp(-0.72) = 0.162 is below 0.28.
        {"three at 1", {1, 1, 1}, std::nullopt},
        // The nearest five, not the first five of the file.
        {"six at 1.2 and 0.5", {1.2, 0.5, 0.5, 0.5, 0.5, 0.5}, 0.697676326071031},
        // Weights 1, 1 and w = exp(-1.35 x 1.44^2); 1/3 x exp(-0.72 x 1.44 w / (2 + w)).
        {"three within 1.45", {0, 0, 1.44}, nearEdge},
        {"beyond 1.45", {0, 0, 1.46}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<SmartPreferenceExample> examples;
        for (double d : c.distances) examples.push_back(example(flatSignature(d), {{"compression", 0.2}}));
        save(examples);
        const auto result = recommend(flatSignature(0));
        ASSERT_EQ(result.has_value(), c.strength.has_value()) << c.name;
        if (!result) continue;
        EXPECT_NEAR(result->strength, *c.strength, 1e-9) << c.name;
        // The averaged 0.2 is applied as its limit 0.07.
        EXPECT_EQ(result->controlDeltas, (Deltas{{"compression", 0.07}})) << c.name;
    }
}

TEST_F(SmartPersonalization, KeysNeedTwoSignificantAgreeingNeighbours) {
    // Three neighbours at distance 0 weigh the same: each key's value is the plain mean.
    save({example(flatSignature(0), {{"compression", 0.1}, {"drive", 0.1}, {"soothe", 0.003}, {"air", 0.05}},
                  {{"bell", 1.5}, {"shelf", 0.5}}),
          example(flatSignature(0), {{"compression", 0.1}, {"drive", 0.1}, {"soothe", 0.003}},
                  {{"bell", 1.0}, {"shelf", -0.5}}),
          example(flatSignature(0), {{"compression", 0.001}, {"drive", -0.1}, {"soothe", -0.0015}},
                  {{"bell", 0.5}})});
    const auto result = recommend(flatSignature(0));
    ASSERT_TRUE(result);
    // compression: two significant values agree, mean (0.1 + 0.1 + 0.001) / 3. drive: +, +, - agree at
    // 2/3, below 0.67. soothe: mean 0.0015 is below 0.002. air: one significant value.
    ASSERT_EQ(result->controlDeltas.size(), 1u);
    EXPECT_NEAR(result->controlDeltas.at("compression"), 0.201 / 3.0, 1e-12);
    // bell: mean 1.0, limited to 0.6. shelf: +0.5, -0.5 and an absent 0 split evenly.
    EXPECT_EQ(result->eqGainDeltas, (Deltas{{"bell", 0.6}}));

    // Nothing agreed on: no recommendation at all.
    save({example(flatSignature(0), {{"drive", 0.1}}), example(flatSignature(0), {{"drive", -0.1}}),
          example(flatSignature(0), {{"drive", 0.1}})});
    EXPECT_FALSE(recommend(flatSignature(0)));
    // A signature of another length has no neighbours.
    EXPECT_FALSE(recommend(std::vector<double>(34, 0.0)));
}

TEST_F(SmartPersonalization, DynMidAndDynPresenceAreNeverLearned) {
    for (const char* key : {"dynMid", "dynPresence"}) {
        EXPECT_FALSE(SmartPersonalizationStore::controlRecordLimits().count(key)) << key;
        EXPECT_FALSE(SmartPersonalizationStore::controlApplyLimits().count(key)) << key;
    }
    EXPECT_EQ(SmartPersonalizationStore::controlRecordLimits().size(), 30u);
    EXPECT_EQ(SmartPersonalizationStore::controlApplyLimits().size(), 30u);
    store_.record(song(-10), {{{"dynMid", 0.0}, {"dynPresence", 0.0}}, {}},
                  {{{"dynMid", 0.1}, {"dynPresence", 0.1}}, {}});
    EXPECT_FALSE(QFile::exists(dataPath()));
}

model::Analysis analysisWith(const std::function<void(model::Suggestion&)>& edit) {
    model::Analysis analysis;
    model::Suggestion suggestion;
    edit(suggestion);
    analysis.suggestion = suggestion;
    return analysis;
}

TEST(SmartPersonalizationApply, ControlRulesFromTheKeyTable) {
    using model::Suggestion;
    struct Case {
        const char* name;
        Deltas deltas;
        std::function<void(Suggestion&)> before;
        std::function<void(Suggestion&)> expected;  // applied to the expectation built from `before`
    };
    // Every "always" field is written even without a delta: the suggestion's value or the default,
    // the width rows and the dynamic-EQ rows limited to their ranges.
    const auto alwaysFields = [](Suggestion& s) {
        s.widthPct = s.widthPct.value_or(100);
        s.colorMix = s.colorMix.value_or(1);
        s.sootheMaxReductionDB = s.sootheMaxReductionDB.value_or(6);
        s.sootheSelectivity = s.sootheSelectivity.value_or(0.5);
        s.airSelectivity = s.airSelectivity.value_or(0.5);
        s.airMaxReductionDB = s.airMaxReductionDB.value_or(6);
        for (auto field : {&Suggestion::aiLowWidthDelta, &Suggestion::aiLowMidWidthDelta,
                           &Suggestion::aiHighMidWidthDelta, &Suggestion::aiHighWidthDelta, &Suggestion::dynEqLowAmt,
                           &Suggestion::dynEqLowMidAmt, &Suggestion::dynEqMidAmt, &Suggestion::dynEqPresenceAmt,
                           &Suggestion::dynEqHighMidAmt, &Suggestion::dynEqHighAmt}) {
            s.*field = (s.*field).value_or(0.0);
        }
    };
    const Case cases[] = {
        {"a delta on an empty suggestion", {{"compression", 0.05}}, [](Suggestion&) {},
         [](Suggestion& s) { s.compression = 0.05; }},
        {"added to the field", {{"compression", 0.07}, {"drive", -0.055}},
         [](Suggestion& s) {
             s.compression = 0.3;
             s.drive = 0.2;
         },
         [](Suggestion& s) {
             s.compression = 0.3 + 0.07;
             s.drive = 0.2 - 0.055;
         }},
        {"within the ranges", {{"bassMono", 10}, {"impactLowAttack", -0.055}, {"compression2", -0.05}},
         [](Suggestion& s) {
             s.bassMono = 155;
             s.impactLowAttack = -0.42;
             s.compression2 = 0.01;
         },
         [](Suggestion& s) {
             s.bassMono = 160;
             s.impactLowAttack = -0.45;
             s.compression2 = 0.0;
         }},
        {"always rows with a delta", {{"width", 4}, {"colorMix", -0.08}, {"widthLow", 3}, {"dynHigh", 0.05}},
         [](Suggestion& s) {
             s.widthPct = 122;
             s.aiLowWidthDelta = 7;
         },
         [](Suggestion& s) {
             s.widthPct = 124;
             s.colorMix = 0.92;
             s.aiLowWidthDelta = 8;
             s.dynEqHighAmt = 0.05;
         }},
        // Without a delta the width and colour bases stay as they are, the width-delta and dynamic-EQ
        // rows are limited; a never-learned key takes no delta.
        {"always rows without a delta", {{"dynMid", 0.1}},
         [](Suggestion& s) {
             s.widthPct = 140;
             s.colorMix = 0.2;
             s.aiHighWidthDelta = -20;
             s.dynEqMidAmt = 0.9;
             s.dynEqPresenceAmt = 0.3;
         },
         [](Suggestion& s) {
             s.aiHighWidthDelta = -14;
             s.dynEqMidAmt = 0.55;
         }},
    };
    for (const Case& c : cases) {
        const model::Analysis applied = SmartPersonalizationStore::apply({c.deltas, {}, 0.5}, analysisWith(c.before));
        Suggestion expected;
        c.before(expected);
        alwaysFields(expected);
        c.expected(expected);
        ASSERT_TRUE(applied.suggestion);
        const Suggestion& actual = *applied.suggestion;
        EXPECT_EQ(model::encode(actual), model::encode(expected)) << c.name;
    }
    // Only EQ deltas: the always fields are written all the same.
    const model::Analysis eqOnly =
        SmartPersonalizationStore::apply({{}, {{"b", 0.3}}, 0.5}, analysisWith([](Suggestion&) {}));
    EXPECT_EQ(eqOnly.suggestion->widthPct, 100.0);
    EXPECT_FALSE(eqOnly.suggestion->compression);
}

TEST(SmartPersonalizationApply, TonalPlanBandsMoveUnlessTheyAreFilters) {
    model::Analysis analysis;
    model::TonalPlan plan;
    const auto band = [](const char* id, const char* type, double gain) {
        model::TonalPlanBand b;
        b.id = id;
        b.type = type;
        b.freq = 1000;
        b.gain = gain;
        b.enabled = true;
        return b;
    };
    plan.bands = {band("hp", "highpass", 1.0), band("b", "bell", 4.5), band("ls", "lowShelf", -4.5),
                  band("hs", "highShelf", 1.0), band("lp", "lowpass", 0.0)};
    analysis.tonalPlan = plan;
    const model::Analysis applied = SmartPersonalizationStore::apply(
        {{}, {{"hp", 0.6}, {"b", 0.6}, {"ls", -0.6}, {"lp", 0.5}, {"other", 0.5}}, 0.5}, analysis);
    ASSERT_TRUE(applied.tonalPlan);
    std::vector<double> gains;
    for (const model::TonalPlanBand& b : applied.tonalPlan->bands) gains.push_back(b.gain);
    EXPECT_EQ(gains, (std::vector<double>{1.0, 4.8, -4.8, 1.0, 0.0}));
    EXPECT_FALSE(applied.suggestion);  // no suggestion: nothing to change there
}

}  // namespace personalization_store_test
}  // namespace velmar::smart
