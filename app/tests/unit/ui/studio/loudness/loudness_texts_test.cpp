// The Loudness tab's pure rules: whole-number levels, tile words, the delivery rows' trailing
// element over the real platform list, the drive's text and rounding, the release verdict, the
// chip grid's columns and the output meter's bands and texts; and the shared toggle chip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/studio/chips/cleanup_toggle_chip.h"
#include "ui/studio/loudness/loudness_texts.h"
#include "view_test.h"

namespace velmar::ui::studio::loudness {
namespace loudness_texts_test {

using model::DeliveryStatus;
using model::ReleaseCheckItem;
using model::ReleaseCheckSeverity;

TEST(LoudnessTexts, WholeLevelsTruncateTowardZero) {
    struct Case { double lufs; const char* text; };
    for (const Case& c : {Case{-14.0, "-14"}, Case{-14.7, "-14"}, Case{-9.2, "-9"}, Case{-0.5, "0"}, Case{-7.0, "-7"},
                          Case{3.9, "3"}}) {
        EXPECT_EQ(wholeLUFS(c.lufs), QString::fromLatin1(c.text)) << c.lufs;
    }
    EXPECT_EQ(wholeLUFSText(-16.0), QStringLiteral("-16 LUFS"));
}

TEST(LoudnessTexts, BuiltInTargetsReadAsTheirTable) {
    struct Row { const char* id; const char* headline; const char* ceiling; const char* mode; bool high; };
    const Row rows[] = {
        {"streaming", "Streaming  -14 LUFS", "-1.0 dBTP", "Clean", false},
        {"apple", "Apple Music  -16 LUFS", "-1.0 dBTP", "Clean", false},
        {"youtube", "YouTube  -13 LUFS", "-1.0 dBTP", "Clean", false},
        {"cd", "CD / Loud  -9 LUFS", "-0.3 dBTP", "Clean", false},
        {"club", "Club  -7 LUFS", "-0.3 dBTP", "Loud", true},
        {"ultra", "Ultra  -5 LUFS", "-0.3 dBTP", "Extreme", true},
    };
    ASSERT_EQ(model::kTargets().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const model::MasterTarget& target = model::kTargets()[i];
        EXPECT_EQ(target.id, rows[i].id);
        EXPECT_EQ(targetHeadline(target), QString::fromUtf8(rows[i].headline));
        EXPECT_EQ(ceilingText(target.ceilingDBTP), QString::fromLatin1(rows[i].ceiling));
        EXPECT_EQ(modeText(target.id), QString::fromLatin1(rows[i].mode));
        EXPECT_EQ(isHighTarget(target.id), rows[i].high) << rows[i].id;
        EXPECT_EQ(builtInTarget(rows[i].id), target);
    }
    EXPECT_EQ(builtInTarget("Club"), std::nullopt);
    EXPECT_EQ(modeText("something"), QStringLiteral("Clean"));
}

TEST(LoudnessTexts, SelectionNeedsAllFiveFields) {
    const model::MasterTarget club = *builtInTarget("club");
    EXPECT_TRUE(targetRowSelected(club, club));
    model::MasterTarget other = club;
    other.tooltip += "!";
    EXPECT_FALSE(targetRowSelected(club, other));
    other = club;
    other.ceilingDBTP = -1.0;
    EXPECT_FALSE(targetRowSelected(club, other));
}

// A check of `platform` with the given verdicts.
model::DeliveryCheck checkOf(const model::DeliveryPlatform& platform, DeliveryStatus loudness, DeliveryStatus peak) {
    model::DeliveryCheck check(platform, -14.0, -2.0);
    check.loudnessStatus = loudness;
    check.peakStatus = peak;
    return check;
}

TEST(LoudnessTexts, TheTargetBadgeAndMatchFollowTheTargetAndTheVerdicts) {
    const auto& platforms = model::kDeliveryPlatforms();
    ASSERT_EQ(platforms.size(), 8u);
    // Streaming: the five services that play at about -14 carry the badge.
    QStringList badged;
    for (const auto& p : platforms)
        if (deliveryTrailing(checkOf(p, DeliveryStatus::warn, DeliveryStatus::pass), "streaming") ==
            DeliveryTrailing::targetBadge)
            badged << QString::fromStdString(p.name);
    EXPECT_EQ(badged, (QStringList{"Spotify", "Tidal", "Amazon Music", "Deezer", "SoundCloud"}));
    QStringList cd;
    for (const auto& p : platforms)
        if (deliveryTrailing(checkOf(p, DeliveryStatus::pass, DeliveryStatus::pass), "cd") == DeliveryTrailing::targetBadge)
            cd << QString::fromStdString(p.name);
    EXPECT_EQ(cd, QStringList{"CD / Physical"});
    // Off-level loudness offers Match only where the platform normalises.
    for (const auto& p : platforms) {
        const DeliveryTrailing warned = deliveryTrailing(checkOf(p, DeliveryStatus::warn, DeliveryStatus::pass), "ultra");
        EXPECT_EQ(warned, p.normalizesToLUFS ? DeliveryTrailing::match : DeliveryTrailing::none) << p.name;
        EXPECT_EQ(normalisationText(p.normalizesToLUFS),
                  p.normalizesToLUFS ? QString::number(int(*p.normalizesToLUFS)) + QStringLiteral(" LUFS")
                                     : QStringLiteral("no normalisation"));
        // A passing loudness never offers Match, whatever the peak says.
        EXPECT_EQ(deliveryTrailing(checkOf(p, DeliveryStatus::pass, DeliveryStatus::fail), "ultra"), DeliveryTrailing::none);
    }
    EXPECT_EQ(normalisationText(std::nullopt), QStringLiteral("no normalisation"));
    EXPECT_EQ(matchTip("Spotify"), QStringLiteral("Set the loudness target to the level Spotify plays at, then re-master."));
}

TEST(LoudnessTexts, TheRowVerdictIsTheWorseOfItsTwo) {
    const auto& spotify = model::kDeliveryPlatforms().front();
    EXPECT_EQ(overallStatus(checkOf(spotify, DeliveryStatus::pass, DeliveryStatus::fail)), DeliveryStatus::fail);
    EXPECT_EQ(overallStatus(checkOf(spotify, DeliveryStatus::warn, DeliveryStatus::pass)), DeliveryStatus::warn);
    EXPECT_EQ(overallStatus(checkOf(spotify, DeliveryStatus::pass, DeliveryStatus::pass)), DeliveryStatus::pass);
    EXPECT_EQ(deliveryStatusSymbol(DeliveryStatus::pass), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(deliveryStatusSymbol(DeliveryStatus::warn), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(deliveryStatusSymbol(DeliveryStatus::fail), QStringLiteral("xmark.octagon.fill"));
}

TEST(LoudnessTexts, DriveReadsWithItsSignAndRoundsToATenth) {
    EXPECT_EQ(driveText(0.0), QStringLiteral("+0.0"));
    EXPECT_EQ(driveText(6.0), QStringLiteral("+6.0"));
    EXPECT_EQ(driveText(1.5), QStringLiteral("+1.5"));
    EXPECT_FALSE(driveWarns(2.5));
    EXPECT_TRUE(driveWarns(2.6));
    struct Case { double in; double out; };
    for (const Case& c : {Case{3.27, 3.3}, Case{3.24, 3.2}, Case{0.25, 0.3}, Case{5.95, 6.0}, Case{0.04, 0.0}}) {
        ASSERT_TRUE(roundedDrive(c.in)) << c.in;
        EXPECT_DOUBLE_EQ(*roundedDrive(c.in), c.out) << c.in;
    }
    EXPECT_EQ(roundedDrive(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(roundedDrive(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(LoudnessTexts, LimiterCaptions) {
    EXPECT_EQ(architectureCaption(model::LimiterArchitecture::classic),
              QStringLiteral("Linked full-band limiter, the original behaviour."));
    EXPECT_EQ(architectureCaption(model::LimiterArchitecture::adaptive),
              QStringLiteral("Four bands so a kick does not duck the whole mix."));
    EXPECT_EQ(releaseCaption(model::LimiterReleaseStyle::punchy), QStringLiteral("Faster recovery keeps drums more forward."));
    EXPECT_EQ(safetyCaption(true), QStringLiteral("Catches inter-sample peaks on export."));
    EXPECT_EQ(safetyCaption(false), QStringLiteral("Off. Export has no final true-peak catch."));
}

ReleaseCheckItem item(ReleaseCheckSeverity severity, const char* title) { return {severity, title, "Said."}; }

TEST(LoudnessTexts, TheReleaseVerdictCountsTheWholeList) {
    using S = ReleaseCheckSeverity;
    struct Case { std::vector<ReleaseCheckItem> checks; ReleaseVerdict verdict; };
    const Case cases[] = {
        {{}, {0, 0, ReleaseTone::positive, "checkmark", "Ready"}},
        {{item(S::pass, "True peak"), item(S::pass, "Loudness")}, {0, 0, ReleaseTone::positive, "checkmark", "Ready"}},
        {{item(S::warn, "No analysis")}, {0, 1, ReleaseTone::warn, "exclamationmark", "1 note"}},
        {{item(S::warn, "A"), item(S::pass, "B"), item(S::warn, "C")}, {0, 2, ReleaseTone::warn, "exclamationmark", "2 notes"}},
        {{item(S::warn, "A"), item(S::fail, "B"), item(S::warn, "C")}, {1, 2, ReleaseTone::danger, "xmark", "1 issue"}},
        {{item(S::fail, "A"), item(S::fail, "B"), item(S::fail, "C")}, {3, 0, ReleaseTone::danger, "xmark", "3 issues"}},
    };
    for (const Case& c : cases) EXPECT_EQ(releaseVerdict(c.checks), c.verdict) << c.verdict.verdict.toStdString();
    // The seventh and eighth checks have no chip but still count.
    std::vector<ReleaseCheckItem> eight(6, item(S::pass, "P"));
    eight.push_back(item(S::warn, "Dynamics"));
    eight.push_back(item(S::pass, "Fades"));
    EXPECT_EQ(releaseVerdict(eight).verdict, QStringLiteral("1 note"));
    EXPECT_EQ(releaseCheckTitle(true, true), QStringLiteral("RELEASE CHECK"));
    EXPECT_EQ(releaseCheckTitle(true, false), QStringLiteral("PREFLIGHT CHECK"));
    EXPECT_EQ(releaseCheckTitle(false, true), QStringLiteral("PREFLIGHT CHECK"));
}

TEST(LoudnessTexts, ChipColumnsAreAtLeast156WideWith8Between) {
    struct Case { double width; int columns; };
    for (const Case& c : {Case{0, 1}, Case{155, 1}, Case{156, 1}, Case{319, 1}, Case{320, 2}, Case{483, 2}, Case{484, 3},
                          Case{std::numeric_limits<double>::quiet_NaN(), 1}}) {
        EXPECT_EQ(releaseChipColumns(c.width), c.columns) << c.width;
    }
}

TEST(LoudnessTexts, TheMeterBandsFollowTheHold) {
    struct Case { float hold; MeterTone tone; };
    for (const Case& c : {Case{-0.4f, MeterTone::danger}, Case{0.0f, MeterTone::danger}, Case{-0.5f, MeterTone::warn},
                          Case{-2.9f, MeterTone::warn}, Case{-3.0f, MeterTone::positive}, Case{-96.0f, MeterTone::positive}}) {
        EXPECT_EQ(meterTone(c.hold), c.tone) << c.hold;
    }
    // A hold of exactly -90 reads but does not glow.
    EXPECT_EQ(meterReading(-90.0f), QStringLiteral("-90.0"));
    EXPECT_FALSE(meterGlows(-90.0f));
    EXPECT_TRUE(meterGlows(-89.9f));
    EXPECT_EQ(meterReading(-90.1f), std::nullopt);
    EXPECT_EQ(meterReading(-96.0f), std::nullopt);
    EXPECT_EQ(meterReading(-0.4f), QStringLiteral("-0.4"));
    EXPECT_EQ(meterSpokenLevel(-60.0f), QStringLiteral("silent"));
    EXPECT_EQ(meterSpokenLevel(-96.0f), QStringLiteral("silent"));
    EXPECT_EQ(meterSpokenLevel(-59.9f), QStringLiteral("-59.9 decibels"));
    EXPECT_EQ(meterSpokenLevel(-3.0f), QStringLiteral("-3.0 decibels"));
}

class CleanupToggleChipTest : public testing::ViewTest {};

TEST_F(CleanupToggleChipTest, TheCallerOwnsTheStateAndTheNameDefaultsToTheTitle) {
    int presses = 0;
    std::unique_ptr<main::CleanupToggleChip> named(main::cleanupToggleChip(
        QStringLiteral("DC OFFSET"), true, kit::Theme::positive, QStringLiteral("DC Offset"), [&] { ++presses; }));
    EXPECT_EQ(named->accessibleName(), QStringLiteral("DC Offset"));
    EXPECT_EQ(named->accessibleValue(), QStringLiteral("On"));
    EXPECT_TRUE(named->accessibleSelected());
    named->click();
    // The press is reported; the chip stays as the caller set it.
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(named->isOn());
    named->setOn(false);
    EXPECT_EQ(named->accessibleValue(), QStringLiteral("Off"));
    EXPECT_FALSE(named->accessibleSelected());

    std::unique_ptr<main::CleanupToggleChip> plain(
        main::cleanupToggleChip(QStringLiteral("TRUE PEAK LOCK"), false, kit::Theme::positive, std::nullopt, {}));
    EXPECT_EQ(plain->accessibleName(), QStringLiteral("TRUE PEAK LOCK"));
}

TEST_F(CleanupToggleChipTest, OnItsDotIsLitInItsColour) {
    main::CleanupToggleChip chip(QStringLiteral("DC OFFSET"), true, kit::Theme::positive, std::nullopt);
    show(chip, chip.sizeHint());
    const QRect content = chip.contentRect().toRect();
    const QPoint dot(content.left() + int(main::CleanupToggleChip::PAD_X + main::CleanupToggleChip::DOT / 2),
                     content.center().y());
    const QImage on = grab(chip, QStringLiteral("toggle-on"));
    EXPECT_TRUE(testing::near(testing::probe(on, dot.x(), dot.y()), kit::Theme::positive.resolve(), 40));
    chip.setOn(false);
    const QImage off = grab(chip, QStringLiteral("toggle-off"));
    EXPECT_FALSE(testing::near(testing::probe(off, dot.x(), dot.y()), kit::Theme::positive.resolve(), 40));
}

}  // namespace loudness_texts_test
}  // namespace velmar::ui::studio::loudness
