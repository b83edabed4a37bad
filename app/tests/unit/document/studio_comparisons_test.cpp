// A Studio section's settings captured and written back, the section A/B pairs over a real model
// without an engine, and the changed-controls catalogue's rows, gates and writes.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "document/app_model.h"
#include "document/core/studio_changed_catalog.h"
#include "scheduling/manual_scheduler.h"
#include "support/offline_model.h"

namespace velmar::document {
namespace {

using model::StudioABSlot;
using model::StudioProcessor;

class StudioComparisonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        m = std::make_unique<AppModel>(test::offlineModelServices(prefs.get(), &clock, dir.path()));
    }
    settings::SettingsStore& s() { return m->settings(); }
    size_t undoSteps() const { return m->history().undoStack().size(); }
    model::StudioComparisons& ab() { return m->studioComparisons(); }
    std::vector<StudioChangedMove> moves(StudioProcessor p) const { return StudioChangedCatalog::moves(p, *m); }
    const StudioChangedMove* find(StudioProcessor p, const std::string& id) {
        listed = moves(p);
        for (const auto& move : listed)
            if (move.id == id) return &move;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<AppModel> m;
    std::vector<StudioChangedMove> listed;
};

// ---- Capture and apply ----

TEST_F(StudioComparisonsTest, CaptureThenApplyKeepsTheSectionAndEndsItsMonitoring) {
    s().setDynEqSoloBand(2);
    s().setDynEqDeltaListen(true);
    s().setReferenceProfileMatched(true);
    s().setEqBandsBeforeReferenceMatch(s().eqBands());
    s().setResonanceListenID(std::string("n1"));
    s().setSootheSoloBand(1);
    s().setSaturatorSoloBand(0);
    for (StudioProcessor p : model::kStudioProcessors) {
        const model::StudioProcessorSettings before = m->studioSettings(p);
        EXPECT_EQ(before.processor(), p);
        m->applyStudioSettings(before);
        EXPECT_EQ(m->studioSettings(p), before) << int(p);
    }
    EXPECT_FALSE(s().dynEqSoloBand().has_value());
    EXPECT_FALSE(s().dynEqDeltaListen());
    EXPECT_FALSE(s().referenceProfileMatched());
    EXPECT_FALSE(s().eqBandsBeforeReferenceMatch().has_value());
    EXPECT_FALSE(m->referenceMatchSnapshot().has_value());
    EXPECT_FALSE(s().resonanceListenID().has_value());
    EXPECT_FALSE(s().sootheSoloBand().has_value());
    EXPECT_FALSE(s().saturatorSoloBand().has_value());
}

TEST_F(StudioComparisonsTest, ApplyingStereoTouchesOnlyItsOwnPrecisionMemberAndNoOtherSection) {
    model::StudioProcessorSettings stereo = m->studioSettings(StudioProcessor::stereo);
    auto& payload = std::get<model::StereoSettings>(stereo.payload);
    payload.widthPct = 140.0;
    payload.detail.stereoizeEnabled = true;
    payload.detail.stereoize = 0.35;
    const model::PrecisionSettings precision = s().precision();
    std::vector<model::StudioProcessorSettings> others;
    for (StudioProcessor p : model::kStudioProcessors)
        if (p != StudioProcessor::stereo) others.push_back(m->studioSettings(p));
    m->applyStudioSettings(stereo);
    model::PrecisionSettings expected = precision;
    expected.stereo = payload.detail;
    EXPECT_EQ(s().precision(), expected);
    EXPECT_EQ(s().widthPct(), 140.0);
    for (const auto& other : others) EXPECT_EQ(m->studioSettings(other.processor()), other);
}

TEST_F(StudioComparisonsTest, AToneValueWithAnotherBandCountReplacesTheBands) {
    model::StudioProcessorSettings tone = m->studioSettings(StudioProcessor::tone);
    auto& bands = std::get<model::ToneSettings>(tone.payload).eqBands;
    ASSERT_GE(bands.size(), 3u);
    bands.resize(2);
    bands[1].gain = 3.0;
    m->applyStudioSettings(tone);
    EXPECT_EQ(s().eqBands(), bands);
}

TEST_F(StudioComparisonsTest, OneNestedFieldMakesTwoCapturesUnequal) {
    const auto first = m->studioSettings(StudioProcessor::character);
    EXPECT_EQ(m->studioSettings(StudioProcessor::character), first);
    auto notches = s().resonanceNotches();
    notches.push_back(model::ResonanceNotch{});
    s().setResonanceNotches(notches);
    const auto withNotch = m->studioSettings(StudioProcessor::character);
    EXPECT_NE(withNotch, first);
    notches.back().q += 0.5;
    s().setResonanceNotches(notches);
    EXPECT_NE(m->studioSettings(StudioProcessor::character), withNotch);
    const auto dynamics = m->studioSettings(StudioProcessor::dynamics);
    s().editPrecision([](model::PrecisionSettings& p) { p.temporal.sustain.width = 1.2; });
    EXPECT_NE(m->studioSettings(StudioProcessor::dynamics), dynamics);
    // Another section's value of equal fields is still another value.
    EXPECT_NE(m->studioSettings(StudioProcessor::stereo), m->studioSettings(StudioProcessor::loudness));
}

// ---- A/B ----

TEST_F(StudioComparisonsTest, AOnANeverComparedSectionDoesNothing) {
    int notified = 0;
    QObject::connect(m.get(), &AppModel::studioComparisonsChanged, [&] { ++notified; });
    const size_t before = undoSteps();
    ab().select(StudioABSlot::a, StudioProcessor::tone, *m);
    EXPECT_TRUE(ab().pairs().empty());
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(notified, 0);
}

TEST_F(StudioComparisonsTest, BMakesAPairOfLiveSettingsThenEditsStayInBAndAComesBackInOneStep) {
    int notified = 0;
    QObject::connect(m.get(), &AppModel::studioComparisonsChanged, [&] { ++notified; });
    const auto live = m->studioSettings(StudioProcessor::stereo);
    const size_t before = undoSteps();
    ab().select(StudioABSlot::b, StudioProcessor::stereo, *m);
    ASSERT_EQ(ab().pairs().size(), 1u);
    const auto& pair = ab().pairs().at(StudioProcessor::stereo);
    EXPECT_EQ(pair.a, live);
    EXPECT_EQ(pair.b, live);
    EXPECT_EQ(pair.selected, StudioABSlot::b);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(notified, 1);

    m->checkpoint();
    s().setWidthPct(150.0);
    const auto edited = m->studioSettings(StudioProcessor::stereo);
    const size_t afterEdit = undoSteps();
    // Reselecting B changes nothing even after the edit.
    ab().select(StudioABSlot::b, StudioProcessor::stereo, *m);
    EXPECT_EQ(notified, 1);
    ab().select(StudioABSlot::a, StudioProcessor::stereo, *m);
    EXPECT_EQ(m->studioSettings(StudioProcessor::stereo), live);
    EXPECT_EQ(ab().pairs().at(StudioProcessor::stereo).b, edited);
    EXPECT_EQ(undoSteps(), afterEdit + 1);
    EXPECT_EQ(notified, 2);
    ab().select(StudioABSlot::b, StudioProcessor::stereo, *m);
    EXPECT_EQ(s().widthPct(), 150.0);
    EXPECT_EQ(undoSteps(), afterEdit + 2);
    // Undo restores the settings from before the switch; the pair keeps its selection.
    m->undo();
    EXPECT_EQ(s().widthPct(), 100.0);
    EXPECT_EQ(ab().selected(StudioProcessor::stereo), StudioABSlot::b);
}

TEST_F(StudioComparisonsTest, CopyToOtherMakesBothSlotsLiveAndSwitchingToAnEqualSlotRecordsNothing) {
    const auto live = m->studioSettings(StudioProcessor::dynamics);
    ab().copyToOther(StudioProcessor::dynamics, *m);
    const auto& pair = ab().pairs().at(StudioProcessor::dynamics);
    EXPECT_EQ(pair.a, live);
    EXPECT_EQ(pair.b, live);
    EXPECT_EQ(pair.selected, StudioABSlot::a);
    EXPECT_TRUE(ab().differences(StudioProcessor::dynamics, *m).empty());
    const size_t before = undoSteps();
    ab().select(StudioABSlot::b, StudioProcessor::dynamics, *m);
    EXPECT_EQ(ab().selected(StudioProcessor::dynamics), StudioABSlot::b);
    EXPECT_EQ(undoSteps(), before);
    // On an existing pair the selection stays.
    ab().copyToOther(StudioProcessor::dynamics, *m);
    EXPECT_EQ(ab().selected(StudioProcessor::dynamics), StudioABSlot::b);
}

TEST_F(StudioComparisonsTest, DifferencesShowTheStoredAAgainstTheLiveB) {
    EXPECT_TRUE(ab().differences(StudioProcessor::dynamics, *m).empty());
    s().setCompression(0.5);
    ab().select(StudioABSlot::b, StudioProcessor::dynamics, *m);
    s().setCompression(0.504);
    const auto differences = ab().differences(StudioProcessor::dynamics, *m);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0], (model::StudioComparisonDifference{"Compression 1 Amount", "Compression 1 Amount",
                                                                  "50%", "50%"}));
}

TEST_F(StudioComparisonsTest, ANewSessionGenerationEmptiesEveryPair) {
    ab().select(StudioABSlot::b, StudioProcessor::tone, *m);
    ab().copyToOther(StudioProcessor::color, *m);
    m->setSessionGeneration(m->sessionGeneration() + 1);
    EXPECT_TRUE(ab().pairs().empty());
}

// ---- Changed-controls catalogue ----

TEST_F(StudioComparisonsTest, AnOffSectionListsNothingButColorDepthAndLoudnessInputStay) {
    s().setWidthPct(150.0);
    s().setDeMud(0.4);
    s().setCompression(0.4);
    s().setInputGainDB(2.0);
    s().setAnalogDepthEnabled(true);
    s().setAnalogDepth(0.3);
    auto bands = s().eqBands();
    bands[1].gain = 4.0;
    bands[1].enabled = true;
    s().setEqBands(bands);
    ASSERT_FALSE(moves(StudioProcessor::stereo).empty());
    ASSERT_FALSE(moves(StudioProcessor::tone).empty());
    s().setToneEnabled(false);
    s().setStereoEnabled(false);
    s().setCharacterEnabled(false);
    s().setDynamicsEnabled(false);
    s().setColorEnabled(false);
    s().setLoudnessEnabled(false);
    for (StudioProcessor p : {StudioProcessor::tone, StudioProcessor::stereo, StudioProcessor::character,
                              StudioProcessor::dynamics})
        EXPECT_TRUE(moves(p).empty()) << int(p);
    ASSERT_EQ(moves(StudioProcessor::color).size(), 1u);
    EXPECT_EQ(moves(StudioProcessor::color)[0].title, "Analog Depth");
    ASSERT_EQ(moves(StudioProcessor::loudness).size(), 1u);
    EXPECT_EQ(moves(StudioProcessor::loudness)[0].title, "Input gain");
}

TEST_F(StudioComparisonsTest, TheMovedTestIsStrictlyMoreThanAThousandthAndNeverNaN) {
    struct Case {
        double width;
        bool listed;
    };
    for (const Case c : {Case{100.0005, false}, Case{100.002, true}, Case{99.998, true}, Case{100.0, false},
                         Case{std::numeric_limits<double>::quiet_NaN(), false},
                         Case{std::numeric_limits<double>::infinity(), false}}) {
        s().setWidthPct(c.width);
        EXPECT_EQ(find(StudioProcessor::stereo, "width") != nullptr, c.listed) << c.width;
    }
}

TEST_F(StudioComparisonsTest, MonoBassNeedsTwentyHertzAndItsWriteRoundsOrTurnsItOff) {
    s().setBassMono(19.9);
    EXPECT_EQ(find(StudioProcessor::stereo, "mono-bass"), nullptr);
    s().setBassMono(20.0);
    const StudioChangedMove* mono = find(StudioProcessor::stereo, "mono-bass");
    ASSERT_NE(mono, nullptr);
    mono->write(*m, 15.0);
    EXPECT_EQ(s().bassMono(), 0.0);
    mono->write(*m, 120.4);
    EXPECT_EQ(s().bassMono(), 120.0);
    mono->write(*m, 120.5);
    EXPECT_EQ(s().bassMono(), 121.0);
}

TEST_F(StudioComparisonsTest, ANotchIsShownAsANegativeGainAndWritesItsDepth) {
    model::ResonanceNotch notch;
    notch.id = "n7";
    notch.freqHz = 2500.0;
    notch.depthDB = 6.0;
    s().setResonanceNotches({notch});
    const StudioChangedMove* row = find(StudioProcessor::character, "notch-n7");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->value, -6.0);
    EXPECT_EQ(row->readout(), "-6.0 dB");
    EXPECT_DOUBLE_EQ(row->normalized(), 0.5);
    EXPECT_EQ(row->context, "2500 Hz \u00b7 Fixed cut");
    row->write(*m, -3.0);
    EXPECT_EQ(s().resonanceNotches()[0].depthDB, 3.0);
    row->restore(*m);
    EXPECT_FALSE(s().resonanceNotches()[0].enabled);
    EXPECT_EQ(s().resonanceNotches()[0].depthDB, 3.0);
    EXPECT_EQ(find(StudioProcessor::character, "notch-n7"), nullptr);
}

TEST_F(StudioComparisonsTest, ASquaredAmountOfAQuarterReadsTwentyFivePercentAtHalfTravel) {
    s().setCompression(0.25);
    const StudioChangedMove* row = find(StudioProcessor::dynamics, "compression");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->squared);
    EXPECT_EQ(row->readout(), "25%");
    EXPECT_DOUBLE_EQ(row->normalized(), 0.5);
    row->setNormalized(0.6, *m);
    EXPECT_DOUBLE_EQ(s().compression(), 0.36);
    row->setNormalized(std::numeric_limits<double>::quiet_NaN(), *m);
    EXPECT_DOUBLE_EQ(s().compression(), 0.36);
}

TEST_F(StudioComparisonsTest, AHighPassIsListedAtAnyGainReadsItsLowerBoundAndBypassKeepsItsFrequency) {
    auto bands = s().eqBands();
    std::size_t index = bands.size();
    for (std::size_t i = 0; i < bands.size(); ++i)
        if (bands[i].type == model::EQBandType::highpass) index = i;
    ASSERT_LT(index, bands.size());
    bands[index].enabled = true;
    bands[index].freq = 10.0;
    bands[index].gain = 0.0;
    s().setEqBands(bands);
    const StudioChangedMove* row = find(StudioProcessor::tone, "eq-" + bands[index].id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, "High-pass filter");
    EXPECT_EQ(row->resetLabel, "Bypass");
    EXPECT_EQ(row->normalized(), 0.0);
    EXPECT_EQ(row->readout(), "20 Hz");
    row->restore(*m);
    EXPECT_FALSE(s().eqBands()[index].enabled);
    EXPECT_EQ(s().eqBands()[index].freq, 10.0);
}

TEST_F(StudioComparisonsTest, DeliveryLoudnessShowsTheTargetAndIgnoresWrites) {
    const StudioChangedMove* row = find(StudioProcessor::loudness, "delivery");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->value.has_value());
    EXPECT_EQ(row->readout(), s().target().label);
    EXPECT_EQ(row->normalized(), 0.0);
    const auto before = m->studioSettings(StudioProcessor::loudness);
    row->setNormalized(0.7, *m);
    row->write(*m, 0.7);
    EXPECT_EQ(m->studioSettings(StudioProcessor::loudness), before);
    row->restore(*m);
    EXPECT_FALSE(s().loudnessEnabled());
}

TEST_F(StudioComparisonsTest, RecoverSidesNeedsANarrowedBand) {
    s().editPrecision([](model::PrecisionSettings& p) {
        p.stereo.recoverEnabled = true;
        p.stereo.recover = 0.3;
    });
    s().setWidthPct(120.0);
    EXPECT_EQ(find(StudioProcessor::stereo, "recover"), nullptr);
    s().setWidthHighPct(90.0);
    EXPECT_NE(find(StudioProcessor::stereo, "recover"), nullptr);
}

}  // namespace
}  // namespace velmar::document
