// The headphone window's setup and level blocks as pure rules: the Levels card's status, bar,
// peak readout, reserve line and Recheck over engine snapshots; the correction plot's
// frequencies, curves, scale and geometry; the tuning's options, texts and sanitized writes.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/headphones/correction_curve_geometry.h"
#include "ui/headphones/correction_tuning.h"
#include "ui/headphones/level_section.h"
#include "ui/headphones/level_section_rules.h"
#include "ui/headphones/headphone_reference_panel.h"
#include "ui/headphones/profile_section.h"
#include "ui/headphones/profile_section_rules.h"
#include "headphones/headphone_profile_store.h"
#include <QFile>
#include <QSettings>
#include "ui/kit/buttons.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::headphones {
namespace headphone_setup_levels_test {

// Monitoring and gain match on, method "Playing music", setup ready, nothing playing.
LevelMatchSnapshot ready() {
    LevelMatchSnapshot s;
    s.headphoneEnabled = true;
    s.headphoneGainMatch = true;
    s.headphoneProgramMatch = true;
    return s;
}

LevelMatchSnapshot songPlaying() {
    LevelMatchSnapshot s = ready();
    s.isPlaying = true;
    s.playbackLoudnessAvailable = true;
    return s;
}

struct StatusCase {
    const char* name;
    LevelMatchSnapshot snapshot;
    const char* title;
    const char* detail;
    const char* symbol;
    LevelTint tint;
    bool bar;
};

LevelMatchSnapshot with(LevelMatchSnapshot s, void (*change)(LevelMatchSnapshot&)) {
    change(s);
    return s;
}

TEST(LevelMatchStatusTest, EachRowOfTheTableInOrder) {
    const std::vector<StatusCase> cases = {
        {"gain match off wins over monitoring off",
         with(LevelMatchSnapshot{}, [](LevelMatchSnapshot& s) { s.headphoneGainMatch = false; }),
         "Gain Match bypassed", "Your Trim setting still applies.", "minus.circle", LevelTint::textDim, false},
        {"monitoring off", with(ready(), [](LevelMatchSnapshot& s) { s.headphoneEnabled = false; }),
         "Monitoring is off", "Turn on Headphone Reference to match levels.", "headphones", LevelTint::textDim, false},
        {"rebuilding", with(songPlaying(), [](LevelMatchSnapshot& s) { s.headphoneReconfiguring = true; }),
         "Preparing listening setup", "Matching updates when the setup is ready.", "hourglass", LevelTint::meterWarn,
         false},
        {"recheck pending, mid capture",
         with(songPlaying(),
              [](LevelMatchSnapshot& s) {
                  s.headphoneGainMatchRechecking = true;
                  s.headphoneProgramMatchProgress = 0.5f;
              }),
         "Preparing listening setup", "Matching updates when the setup is ready.", "hourglass", LevelTint::meterWarn,
         false},
        {"reference playing", with(ready(), [](LevelMatchSnapshot& s) {
             s.isPlaying = true;
             s.playingReference = true;
             s.headphoneProgramMatchProgress = 0.5f;
         }),
         "Choose Original or Mastered", "Music matching uses live song playback.", "play.circle",
         LevelTint::textSecondary, false},
        // The reference chosen but stopped, half captured: the same row, and no bar either (the
        // bar that "half captured, stopped" shows on the song).
        {"reference selected, stopped", with(ready(), [](LevelMatchSnapshot& s) {
             s.isPlaying = false;
             s.playingReference = true;
             s.headphoneProgramMatchProgress = 0.5f;
         }),
         "Choose Original or Mastered", "Music matching uses live song playback.", "play.circle",
         LevelTint::textSecondary, false},
        {"playing but no live loudness", with(ready(), [](LevelMatchSnapshot& s) {
             s.isPlaying = true;
             s.headphoneProgramMatchProgress = 0.5f;
         }),
         "Live matching unavailable", "Use live Original or Mastered playback.", "pause.circle",
         LevelTint::textSecondary, false},
        {"estimate -2.04", with(songPlaying(), [](LevelMatchSnapshot& s) {
             s.headphoneProgramMatch = false;
             s.headphoneProgramMatchDB = -2.04f;
             s.headphoneProgramMatchProgress = 0.5f;
         }),
         "Estimated match", "-2.0 dB match offset \u00b7 Trim is additional.", "waveform.path",
         LevelTint::textSecondary, false},
        {"estimate 0", with(ready(), [](LevelMatchSnapshot& s) { s.headphoneProgramMatch = false; }),
         "Estimated match", "+0.0 dB match offset \u00b7 Trim is additional.", "waveform.path",
         LevelTint::textSecondary, false},
        {"progress exactly 1", with(songPlaying(), [](LevelMatchSnapshot& s) {
             s.headphoneProgramMatchProgress = 1.0f;
             s.headphoneProgramMatchDB = 1.46f;
         }),
         "Music matched", "+1.5 dB match offset \u00b7 held until Recheck.", "checkmark.circle.fill",
         LevelTint::positive, false},
        {"progress exactly 0 while the song plays", songPlaying(), "Waiting for audible music",
         "Silence does not count toward the capture.", "waveform", LevelTint::textSecondary, false},
        {"just above 0 while the song plays",
         with(songPlaying(), [](LevelMatchSnapshot& s) { s.headphoneProgramMatchProgress = 0.001f; }),
         "Measuring passage", "Capturing three seconds of audible music.", "waveform", LevelTint::accent, true},
        {"just below 1 while the song plays",
         with(songPlaying(), [](LevelMatchSnapshot& s) { s.headphoneProgramMatchProgress = 0.999f; }),
         "Measuring passage", "Capturing three seconds of audible music.", "waveform", LevelTint::accent, true},
        {"half captured, stopped",
         with(ready(), [](LevelMatchSnapshot& s) { s.headphoneProgramMatchProgress = 0.5f; }), "Capture paused",
         "Resume playback to finish matching.", "pause.circle", LevelTint::textSecondary, true},
        {"nothing captured, stopped", ready(), "Ready to match", "Play three seconds of audible music.",
         "play.circle", LevelTint::textSecondary, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelMatchStatus status = levelMatchStatus(c.snapshot);
        EXPECT_EQ(status.title.toStdString(), c.title);
        EXPECT_EQ(status.detail.toStdString(), c.detail);
        EXPECT_EQ(status.symbol.toStdString(), c.symbol);
        EXPECT_EQ(status.tint, c.tint);
        EXPECT_EQ(showsMatchProgress(c.snapshot), c.bar);
    }
}

TEST(LevelMatchStatusTest, TheBarNeedsMonitoringGainMatchAndTheMusicMethod) {
    LevelMatchSnapshot s = ready();
    s.headphoneProgramMatchProgress = 0.5f;
    EXPECT_TRUE(showsMatchProgress(s));
    EXPECT_EQ(matchProgressAccessibleValue(0.5f).toStdString(), "50 percent of three seconds of audible music");
    for (auto off : {&LevelMatchSnapshot::headphoneEnabled, &LevelMatchSnapshot::headphoneGainMatch,
                     &LevelMatchSnapshot::headphoneProgramMatch}) {
        LevelMatchSnapshot t = s;
        t.*off = false;
        EXPECT_FALSE(showsMatchProgress(t));
    }
}

TEST(LevelMatchStatusTest, TheMethodSelectorDimsWhileGainMatchIsOff) {
    LevelMatchSnapshot s = ready();
    EXPECT_DOUBLE_EQ(matchMethodOpacity(s), 1.0);
    EXPECT_TRUE(matchMethodHint(s).isEmpty());
    s.headphoneGainMatch = false;
    EXPECT_DOUBLE_EQ(matchMethodOpacity(s), 0.38);
    EXPECT_EQ(matchMethodHint(s).toStdString(), "Turn Gain Match on to choose its matching method.");
}

struct PeakCase {
    const char* name;
    LevelMatchSnapshot snapshot;
    const char* value;
    const char* note;
    bool protection;
    float shown;
};

LevelMatchSnapshot peak(float peakDB, float reductionDB) {
    LevelMatchSnapshot s = songPlaying();
    s.headphoneMonitorPeakDB = peakDB;
    s.headphoneAutoLevelDB = reductionDB;
    return s;
}

TEST(MonitorPeakReadoutTest, ReadingNoteAndProtection) {
    const std::vector<PeakCase> cases = {
        {"monitoring off", with(peak(-12.0f, 0.0f), [](LevelMatchSnapshot& s) { s.headphoneEnabled = false; }),
         "\u2014", "Monitoring off", false, -96.0f},
        {"preparing", with(peak(-12.0f, 0.0f), [](LevelMatchSnapshot& s) { s.headphoneReconfiguring = true; }),
         "\u2014", "Preparing setup", false, -96.0f},
        {"reference playing", with(peak(-12.0f, 0.0f), [](LevelMatchSnapshot& s) {
             s.playingReference = true;
             s.playbackLoudnessAvailable = false;
         }),
         "\u2014", "Play to meter", false, -96.0f},
        {"exactly -95 is no reading", peak(-95.0f, 0.0f), "\u2014", "Waiting for signal", false, -96.0f},
        {"-94.9 reads", peak(-94.9f, 0.0f), "-94.9", "After monitoring", false, -94.9f},
        {"-0.1 is not near full scale", peak(-0.1f, 0.0f), "-0.1", "After monitoring", false, -0.1f},
        {"-0.05 is near full scale", peak(-0.05f, 0.0f), "-0.1", "Near full scale", true, -0.05f},
        {"a reduction of 1.26 dB wins", peak(-0.05f, 1.26f), "-0.1", "Recent protection \u22121.3 dB", true, -0.05f},
        {"a reduction of exactly 0.2 is none", peak(-6.0f, 0.2f), "-6.0", "After monitoring", false, -6.0f},
        {"a reduction of 0.21 counts", peak(-6.0f, 0.21f), "-6.0", "Recent protection \u22120.2 dB", true, -6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool available = monitorReadingAvailable(c.snapshot);
        EXPECT_EQ(monitorPeakValueText(c.snapshot).toStdString(), c.value);
        EXPECT_EQ(monitorReadoutNote(c.snapshot, available).toStdString(), c.note);
        EXPECT_EQ(monitorProtectionActive(c.snapshot), c.protection);
        EXPECT_EQ(shownMonitorPeakDB(c.snapshot), c.shown);
    }
    EXPECT_EQ(monitorPeakAccessibleValue(peak(-94.9f, 0.0f)).toStdString(), "-94.9 dBFS. After monitoring");
    EXPECT_EQ(monitorPeakAccessibleValue(peak(-95.0f, 0.0f)).toStdString(), "No reading. Waiting for signal");
}

TEST(LevelReserveTest, ReserveLineAndRecheck) {
    const std::string plain = "Playback level only \u00b7 Trim is additional";
    LevelMatchSnapshot s = songPlaying();
    s.headphoneReservedHeadroomDB = 0.1f;
    EXPECT_EQ(levelReserveText(s).toStdString(), plain);
    s.headphoneReservedHeadroomDB = 0.5f;
    EXPECT_EQ(levelReserveText(s).toStdString(), "Headroom reserve \u00b7 0.5 dB");
    LevelMatchSnapshot off = s;
    off.headphoneEnabled = false;
    EXPECT_EQ(levelReserveText(off).toStdString(), plain);
    LevelMatchSnapshot preparing = s;
    preparing.headphoneGainMatchRechecking = true;
    EXPECT_EQ(levelReserveText(preparing).toStdString(), plain);
    LevelMatchSnapshot reference = s;
    reference.playingReference = true;
    EXPECT_EQ(levelReserveText(reference).toStdString(), "Applies to live song monitoring");
    LevelMatchSnapshot notLive = s;
    notLive.playbackLoudnessAvailable = false;
    EXPECT_EQ(levelReserveText(notLive).toStdString(), "Applies to live song monitoring");

    // Recheck: the first reason that holds, else enabled (also while the reference plays).
    EXPECT_EQ(recheckUnavailableReason(reference), std::nullopt);
    EXPECT_EQ(recheckUnavailableReason(ready()), std::nullopt);
    LevelMatchSnapshot both = ready();
    both.headphoneEnabled = false;
    both.headphoneGainMatch = false;
    EXPECT_EQ(recheckUnavailableReason(both)->toStdString(), "Turn on Headphone Reference to capture a passage.");
    LevelMatchSnapshot noMatch = ready();
    noMatch.headphoneGainMatch = false;
    EXPECT_EQ(recheckUnavailableReason(noMatch)->toStdString(), "Turn on Gain Match to capture a passage.");
    LevelMatchSnapshot estimate = ready();
    estimate.headphoneProgramMatch = false;
    EXPECT_EQ(recheckUnavailableReason(estimate)->toStdString(), "Choose Playing music to capture a passage.");
    EXPECT_EQ(recheckUnavailableReason(preparing)->toStdString(), "The listening setup is still preparing.");
}

// ---- Correction curve ----

HeadphoneProfile bellProfile(double gainDB) {
    HeadphoneProfile p;
    p.id = "test-bell";
    p.name = "Bell";
    p.bands = {{velmar::headphones::EQBandType::bell, 1000.0, gainDB, 1.0}};
    return p;
}

TEST(CorrectionCurveTest, FrequenciesAreLogSpacedAndHeldBelowTheRateLimit) {
    const auto f48 = correctionCurveFrequencies(48000.0);
    ASSERT_EQ(f48.size(), 192u);
    EXPECT_DOUBLE_EQ(f48.front(), 20.0);
    EXPECT_NEAR(f48.back(), 20000.0, 1e-6);
    // One step is 1000^(1/191): about 3.68 % in frequency.
    EXPECT_NEAR(f48[1] / f48[0], std::exp(std::log(1000.0) / 191.0), 1e-12);

    const auto f32 = correctionCurveFrequencies(32000.0);
    int held = 0;
    for (int i = 0; i < 192; ++i) {
        const double free = 20.0 * std::pow(1000.0, i / 191.0);
        if (free > 15680.0) {
            EXPECT_EQ(f32[static_cast<std::size_t>(i)], 15680.0);
            ++held;
        } else {
            EXPECT_NEAR(f32[static_cast<std::size_t>(i)], free, 1e-9);
        }
    }
    // log(20000/15680)/log(1000)*191 ≈ 6.73: points 185 … 191, seven, sit at the limit.
    EXPECT_EQ(held, 7);
}

TEST(CorrectionCurveTest, NoBandsGiveZerosAndAmountZeroLiesOnTheCentreLine) {
    HeadphoneCalibration flat;
    const auto none = computeCorrectionCurves(HeadphoneProfile::none(), flat, 1.0, 48000.0);
    EXPECT_EQ(none.raw, std::vector<double>(192, 0.0));
    ASSERT_EQ(none.applied.size(), 192u);
    for (const double v : none.applied) EXPECT_NEAR(v, 0.0, 1e-4);

    // With a bass shelf and no bands, the applied trace still shows the shelf.
    HeadphoneCalibration bass;
    bass.bassDB = 3.0;
    const auto shelf = computeCorrectionCurves(HeadphoneProfile::none(), bass, 1.0, 48000.0);
    EXPECT_EQ(shelf.raw, std::vector<double>(192, 0.0));
    EXPECT_NEAR(shelf.applied.front(), 3.0, 0.2);
    EXPECT_NEAR(shelf.applied.back(), 0.0, 0.1);

    const auto muted = computeCorrectionCurves(bellProfile(6.0), flat, 0.0, 48000.0);
    for (const double v : muted.applied) EXPECT_NEAR(v, 0.0, 1e-4);
    // The profile's own trace still peaks at about +6 dB near 1 kHz (point 108 is 993 Hz).
    EXPECT_NEAR(muted.raw[108], 6.0, 0.1);
    EXPECT_NEAR(muted.raw.front(), 0.0, 0.1);
}

TEST(CorrectionCurveTest, ScaleYGridAndTrace) {
    EXPECT_DOUBLE_EQ(correctionCurveScaleDB({}, {}), 12.0);
    EXPECT_DOUBLE_EQ(correctionCurveScaleDB({8.0, -3.0}, {2.0}), 12.0);
    EXPECT_DOUBLE_EQ(correctionCurveScaleDB({12.0}, {-11.9}), 12.0);
    EXPECT_DOUBLE_EQ(correctionCurveScaleDB({1.0}, {-15.3}), 15.3);
    // +S at the top, 0 at the centre, -S at the bottom; the 15.3 point touches the edge.
    EXPECT_DOUBLE_EQ(correctionCurveY(12.0, 12.0, 96.0), 0.0);
    EXPECT_DOUBLE_EQ(correctionCurveY(0.0, 12.0, 96.0), 48.0);
    EXPECT_DOUBLE_EQ(correctionCurveY(-12.0, 12.0, 96.0), 96.0);
    EXPECT_DOUBLE_EQ(correctionCurveY(-15.3, 15.3, 96.0), 96.0);
    EXPECT_DOUBLE_EQ(correctionCurveY(6.0, 12.0, 96.0), 24.0);

    // 100 Hz, 1 kHz and 10 kHz on a 300-point axis of three decades from 20 Hz.
    const auto xs = correctionCurveGridXs(300.0);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_NEAR(xs[0], 69.897, 1e-3);
    EXPECT_NEAR(xs[1], 169.897, 1e-3);
    EXPECT_NEAR(xs[2], 269.897, 1e-3);

    EXPECT_TRUE(correctionCurveTrace({}, 12.0, 300.0, 96.0).empty());
    const auto single = correctionCurveTrace({12.0}, 12.0, 300.0, 96.0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], QPointF(0.0, 0.0));
    const auto three = correctionCurveTrace({0.0, -6.0, 12.0}, 12.0, 300.0, 96.0);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1], QPointF(150.0, 72.0));
    EXPECT_EQ(three[2], QPointF(300.0, 0.0));
}

TEST(CorrectionCurveTest, TheKeyChangesWithEveryInput) {
    const HeadphoneProfile profile = bellProfile(6.0);
    HeadphoneCalibration settings;
    const std::string base = correctionCurveKey(profile, settings, 1.0, 48000.0);
    EXPECT_EQ(correctionCurveKey(profile, settings, 1.0, 48000.0), base);
    EXPECT_NE(correctionCurveKey(bellProfile(6.01), settings, 1.0, 48000.0), base);
    HeadphoneCalibration other = settings;
    other.subwooferBoostDB = 0.1;
    EXPECT_NE(correctionCurveKey(profile, other, 1.0, 48000.0), base);
    EXPECT_NE(correctionCurveKey(profile, settings, 0.999999, 48000.0), base);
    EXPECT_NE(correctionCurveKey(profile, settings, 1.0, 44100.0), base);
}

TEST(CorrectionTuningTest, OptionsTextsAndSanitizedWrites) {
    std::vector<std::string> lower, upper;
    for (const auto& o : lowerFilterOptions()) lower.push_back(o.text.toStdString());
    for (const auto& o : upperFilterOptions()) upper.push_back(o.text.toStdString());
    EXPECT_EQ(lower, (std::vector<std::string>{"20 Hz", "60 Hz", "100 Hz", "200 Hz", "500 Hz"}));
    EXPECT_EQ(upper, (std::vector<std::string>{"2 kHz", "4 kHz", "8 kHz", "12 kHz", "16 kHz", "20 kHz"}));
    EXPECT_EQ(filterOptionIndex(upperFilterOptions(), 12000.0), 3);
    EXPECT_EQ(filterOptionIndex(lowerFilterOptions(), 500.0), 4);
    EXPECT_EQ(filterOptionIndex(upperFilterOptions(), 25000.0), std::nullopt);

    EXPECT_EQ(tuningValueText(0.0).toStdString(), "+0.0 dB");
    EXPECT_EQ(tuningAccessibleValue(0.0).toStdString(), "+0.0 decibels");
    EXPECT_EQ(tuningValueText(-2.5).toStdString(), "-2.5 dB");

    // An older record with highHz 25000 and a subwoofer boost over its range: the first edit of
    // any control writes the whole record back within range, the boost carried along.
    HeadphoneCalibration stored;
    stored.highHz = 25000.0;
    stored.subwooferBoostDB = 9.0;
    const HeadphoneCalibration written = withTuningField(stored, TuningField::maximumBoostDB, 0.0);
    EXPECT_DOUBLE_EQ(written.maximumBoostDB, 0.0);
    EXPECT_DOUBLE_EQ(written.highHz, 20000.0);
    EXPECT_DOUBLE_EQ(written.subwooferBoostDB, 6.0);
    EXPECT_DOUBLE_EQ(withTuningField(stored, TuningField::lowHz, 500.0).lowHz, 500.0);
    EXPECT_DOUBLE_EQ(withTuningField(stored, TuningField::highHz, 12000.0).highHz, 12000.0);
    EXPECT_DOUBLE_EQ(withTuningField(stored, TuningField::bassDB, 4.0).bassDB, 3.0);
    EXPECT_DOUBLE_EQ(withTuningField(stored, TuningField::trebleDB, -4.0).trebleDB, -3.0);
    EXPECT_DOUBLE_EQ(tuningField(written, TuningField::highHz), 20000.0);
}

// ---- Profile section ----

// An AutoEq ParametricEQ text: a preamp line and `filters` cuts of -1 … -n dB.
std::string autoEqText(int filters, double preampDB) {
    std::string text = "Preamp: " + std::to_string(preampDB) + " dB\n";
    for (int i = 1; i <= filters; ++i)
        text += "Filter " + std::to_string(i) + ": ON PK Fc " + std::to_string(100 * i) + " Hz Gain -" +
                std::to_string(i) + ".0 dB Q 1.41\n";
    return text;
}

TEST(ProfileSectionRulesTest, TheRowNamesTheProfileInUse) {
    const auto& none = HeadphoneProfile::none();
    EXPECT_EQ(QString::fromStdString(none.name).toStdString(), "No calibration");
    EXPECT_EQ(profileDetailText(none).toStdString(), "Generic target shape - not a measured correction");
    EXPECT_EQ(profileSymbol(none).toStdString(), "slider.horizontal.3");
    EXPECT_FALSE(showsClearProfile(none));

    // Ten cuts and a -3.5 dB preamp: nothing boosts, so the safe preamp is the file's.
    const auto imported = velmar::headphones::importAutoEqText(autoEqText(10, -3.5), "My Cans");
    EXPECT_FALSE(imported.notice.has_value());
    EXPECT_EQ(imported.profile.bands.size(), 10u);
    EXPECT_EQ(profileSymbol(imported.profile).toStdString(), "checkmark.seal.fill");
    EXPECT_EQ(profileDetailText(imported.profile).toStdString(), "Over-ear \u00b7 Imported AutoEq \u00b7 preamp -3.5 dB");
    EXPECT_TRUE(showsClearProfile(imported.profile));

    HeadphoneProfile earbud = imported.profile;
    earbud.formFactor = velmar::headphones::FormFactor::earbud;
    earbud.preampDB = 0.0;
    EXPECT_EQ(profileDetailText(earbud).toStdString(), "Earbud \u00b7 Imported AutoEq \u00b7 preamp +0.0 dB");
    EXPECT_EQ(formFactorLabel(velmar::headphones::FormFactor::inEar).toStdString(), "In-ear");

    // Fifteen filters: twelve kept, and the notice says so.
    const auto long15 = velmar::headphones::importAutoEqText(autoEqText(15, -3.5), "Long");
    EXPECT_EQ(long15.profile.bands.size(), 12u);
    ASSERT_TRUE(long15.notice.has_value());
    EXPECT_STREQ(long15.notice->what(), "That profile has 15 filters; Velmar applies 12. The largest corrections were kept.");
}

// ---- The Levels card over a real model's live engine ----

class LevelSectionTest : public listening_fixture::ListeningViewTest {
protected:
    playback::HeadphoneHandoff& engine() { return model->realtimePlayer().headphones(); }
};

TEST_F(LevelSectionTest, TheCardFollowsTheEngineAndItsControlsWriteIt) {
    auto& card = keep(std::make_unique<HeadphoneLevelSection>(model->realtimePlayer()));
    // Monitoring off, gain match on: the status, the readout, the reserve and Recheck say so.
    ASSERT_FALSE(engine().enabled());
    ASSERT_TRUE(engine().gainMatch());
    EXPECT_EQ(card.statusTitle()->text().toStdString(), "Monitoring is off");
    EXPECT_EQ(card.peakValue()->text().toStdString(), "\u2014");
    EXPECT_EQ(card.peakNote()->text().toStdString(), "Monitoring off");
    EXPECT_EQ(card.reserveLabel()->text().toStdString(), "Playback level only \u00b7 Trim is additional");
    EXPECT_FALSE(card.recheckButton()->isEnabled());
    EXPECT_FALSE(card.progressBar()->isVisibleTo(&card));
    EXPECT_DOUBLE_EQ(card.methodOpacity(), 1.0);

    // The toggle writes the engine; the card redraws from it: the method selector dims.
    card.gainMatchToggle()->click();
    EXPECT_FALSE(engine().gainMatch());
    EXPECT_EQ(card.statusTitle()->text().toStdString(), "Gain Match bypassed");
    EXPECT_FALSE(card.gainMatchToggle()->processorEnabled());
    EXPECT_DOUBLE_EQ(card.methodOpacity(), 0.38);
    EXPECT_FALSE(card.methodSelector()->isEnabled());
    card.gainMatchToggle()->click();
    EXPECT_TRUE(engine().gainMatch());

    // Monitoring on starts a build: the card reports preparing; "Estimate" reaches the engine.
    engine().setEnabled(true);
    EXPECT_EQ(card.statusTitle()->text().toStdString(), "Preparing listening setup");
    EXPECT_FALSE(card.recheckButton()->isEnabled());
    card.chooseProgramMatch(false);
    EXPECT_FALSE(engine().programMatch());
    EXPECT_FALSE(card.recheckButton()->isEnabled());
    card.chooseProgramMatch(true);
    EXPECT_TRUE(engine().programMatch());
}

// Runs background jobs only when the test says so.
class HeldRunner final : public playback::BackgroundRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.emplace_back(std::move(work), std::move(done));
    }
    // Runs every job, then delivers the continuations in order.
    void finishAll() {
        auto held = std::move(jobs);
        jobs.clear();
        for (auto& job : held) job.first();
        for (auto& job : held) job.second();
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

TEST_F(LevelSectionTest, TheTuningWritesSanitizedRecordsAndTheCurveKeepsTheLatestResult) {
    auto runner = std::make_shared<HeldRunner>();
    HeadphoneCalibration stored;
    stored.highHz = 25000.0;  // older stored data
    stored.subwooferBoostDB = 3.0;
    engine().setCalibration(stored);
    auto& tuning = keep(std::make_unique<HeadphoneCalibrationTuning>(model->realtimePlayer(), runner));
    // Off the list: no option is chosen; the curve has not computed yet.
    EXPECT_EQ(tuning.upperPicker()->currentIndex(), -1);
    EXPECT_EQ(tuning.lowerPicker()->currentIndex(), 0);
    EXPECT_TRUE(tuning.curve()->raw().empty());
    ASSERT_EQ(runner->jobs.size(), 1u);

    // The first edit writes the whole record sanitized, the subwoofer boost carried along.
    tuning.write(TuningField::maximumBoostDB, 0.0);
    EXPECT_DOUBLE_EQ(engine().calibration().maximumBoostDB, 0.0);
    EXPECT_DOUBLE_EQ(engine().calibration().highHz, 20000.0);
    EXPECT_DOUBLE_EQ(engine().calibration().subwooferBoostDB, 3.0);
    EXPECT_EQ(tuning.upperPicker()->currentIndex(), 5);
    EXPECT_EQ(tuning.valueLabel(TuningField::maximumBoostDB)->text().toStdString(), "+0.0 dB");
    tuning.write(TuningField::bassDB, 2.0);

    // Three runs were started; only the last one's result reaches the plot: a +2 dB bass shelf.
    ASSERT_EQ(runner->jobs.size(), 3u);
    runner->finishAll();
    ASSERT_EQ(tuning.curve()->applied().size(), 192u);
    EXPECT_EQ(tuning.curve()->raw(), std::vector<double>(192, 0.0));
    EXPECT_GT(tuning.curve()->applied().front(), 1.5);
    // Equal inputs start nothing new.
    tuning.write(TuningField::bassDB, 2.0);
    EXPECT_TRUE(runner->jobs.empty());
}

class ProfileImportTest : public LevelSectionTest {
protected:
    HeadphoneReferencePanel& make() {
        HeadphonePanelOptions options;
        options.roomDirectory = dir.filePath("rooms").toStdString();
        options.runner = runner;
        options.measuredRoomAvailable = false;
        options.chooseProfileFile = [this](const QString& message) {
            messages.push_back(message);
            std::optional<std::string> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return answer;
        };
        return keep(std::make_unique<HeadphoneReferencePanel>(model->realtimePlayer(), *prefs, nullptr, std::nullopt,
                                                              [] {}, options));
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const QString path = dir.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    void importThrough(HeadphoneReferencePanel& panel, const std::string& path) {
        answers.push_back(path);
        panel.profileSection()->importProfile();
    }
    std::string warning(HeadphoneReferencePanel& panel) {
        return panel.warningLabel()->isVisibleTo(&panel) ? panel.warningLabel()->text().toStdString() : std::string();
    }
    std::shared_ptr<HeldRunner> runner = std::make_shared<HeldRunner>();
    std::deque<std::optional<std::string>> answers;
    std::vector<QString> messages;
};

TEST_F(ProfileImportTest, TheSizeCapTheRowAndTheFailuresThatChangeNothing) {
    auto& panel = make();
    auto* section = panel.profileSection();
    // The empty profile: "No calibration", the generic line, no "Clear profile".
    EXPECT_EQ(section->currentProfileRow()->nameLabel()->text().toStdString(), "No calibration");
    EXPECT_EQ(section->currentProfileRow()->detailLabel()->text().toStdString(),
              "Generic target shape - not a measured correction");
    EXPECT_FALSE(section->clearButton()->isVisibleTo(section));

    // A file of exactly 256 KiB (ten cuts, padded with blank lines) imports under its name.
    std::string text = autoEqText(10, -3.5);
    const std::string exact = text + std::string(262144 - text.size(), '\n');
    importThrough(panel, write("My Cans.txt", exact));
    EXPECT_EQ(messages.back().toStdString(), "Choose an AutoEq ParametricEQ.txt file");
    const HeadphoneProfile first = engine().profile();
    EXPECT_EQ(first.name, "My Cans");
    EXPECT_EQ(first.id.rfind("imported-", 0), 0u);
    EXPECT_EQ(section->currentProfileRow()->symbol().toStdString(), "checkmark.seal.fill");
    EXPECT_EQ(section->currentProfileRow()->detailLabel()->text().toStdString(),
              "Over-ear \u00b7 Imported AutoEq \u00b7 preamp -3.5 dB");
    EXPECT_EQ(panel.profileName()->text().toStdString(), "My Cans");
    EXPECT_TRUE(section->clearButton()->isVisibleTo(section));
    EXPECT_EQ(warning(panel), "");
    EXPECT_EQ(velmar::headphones::HeadphoneProfileStore(*prefs).imports().size(), 1u);

    // One byte more: refused, nothing changes or is stored.
    importThrough(panel, write("Big.txt", exact + "\n"));
    EXPECT_EQ(warning(panel), "Choose a regular AutoEq text file smaller than 256 KB.");
    EXPECT_EQ(engine().profile(), first);
    // No filter line: refused with the parser's words.
    importThrough(panel, write("Empty.txt", "Preamp: -2 dB\n"));
    EXPECT_EQ(warning(panel), "No filter lines were found in that file.");
    EXPECT_EQ(engine().profile(), first);
    EXPECT_EQ(velmar::headphones::HeadphoneProfileStore(*prefs).imports().size(), 1u);

    // Fifteen filters: in use with twelve bands, and the notice in the warning line.
    importThrough(panel, write("Long.txt", autoEqText(15, -6.0)));
    EXPECT_EQ(engine().profile().name, "Long");
    EXPECT_EQ(engine().profile().bands.size(), 12u);
    EXPECT_EQ(warning(panel), "That profile has 15 filters; Velmar applies 12. The largest corrections were kept.");
    // Cancelling clears the warning and changes nothing.
    answers.push_back(std::nullopt);
    section->importProfile();
    EXPECT_EQ(warning(panel), "");
    EXPECT_EQ(engine().profile().name, "Long");

    section->clearButton()->click();
    EXPECT_EQ(engine().profile().id, "none");
    EXPECT_FALSE(section->clearButton()->isVisibleTo(section));
}

}  // namespace headphone_setup_levels_test
}  // namespace velmar::ui::headphones
