#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/review/review_rules.h"

namespace {

using namespace velmar::ui::review;
using velmar::model::ExportSampleRate;
using velmar::playback::TranslationPerspective;
using velmar::ui::tools::ReviewPage;

TEST(ReviewRules, PageTitlesRoundTripAndNothingElseParses) {
    const std::pair<ReviewPage, const char*> pages[] = {{ReviewPage::overview, "Overview"},
                                                        {ReviewPage::song, "Full song"},
                                                        {ReviewPage::sound, "Export sound"},
                                                        {ReviewPage::codec, "Codec"},
                                                        {ReviewPage::delivery, "Delivery"}};
    for (const auto& [page, title] : pages) {
        EXPECT_STREQ(reviewPageTitle(page), title);
        EXPECT_EQ(reviewPageFromTitle(title), page) << title;
    }
    for (const char* other : {"", "overview", "Full Song", "sound", "Codec ", "Quality"}) {
        EXPECT_FALSE(reviewPageFromTitle(other).has_value()) << other;
    }
}

TEST(ReviewRules, PanelHeightFollowsPageBaselineAndCodecResults) {
    struct Case {
        ReviewPage page;
        bool baseline, results;
        int height;
    };
    const Case cases[] = {
        {ReviewPage::overview, false, false, 680}, {ReviewPage::overview, true, true, 680},
        {ReviewPage::song, false, true, 400},      {ReviewPage::song, true, false, 780},
        {ReviewPage::sound, true, true, 440},      {ReviewPage::codec, true, false, 420},
        {ReviewPage::codec, false, true, 520},     {ReviewPage::delivery, false, false, 740},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reviewPanelHeight(c.page, c.baseline, c.results), c.height)
            << reviewPageTitle(c.page) << " " << c.baseline << c.results;
    }
}

TEST(ReviewRules, MasterMeasuredNeedsAReportWithACurrentRenderOrAReviewReport) {
    // export current, has report, current review report → measured
    EXPECT_TRUE(reviewMasterMeasured(true, true, false));
    EXPECT_FALSE(reviewMasterMeasured(true, false, false));  // current render without a report
    EXPECT_FALSE(reviewMasterMeasured(false, true, false));  // a stale render's report
    EXPECT_TRUE(reviewMasterMeasured(false, false, true));   // the review report alone
    EXPECT_FALSE(reviewMasterMeasured(false, false, false));
}

TEST(ReviewRules, FingerprintsMatchOnlyWhenBothAbsentOrEqualBytes) {
    const std::string zeroes("a\0b", 3), other("a\0c", 3);
    EXPECT_TRUE(previewFingerprintsMatch(std::nullopt, std::nullopt));
    EXPECT_TRUE(previewFingerprintsMatch(zeroes, std::string("a\0b", 3)));
    EXPECT_FALSE(previewFingerprintsMatch(zeroes, other));
    EXPECT_FALSE(previewFingerprintsMatch(zeroes, std::nullopt));
    EXPECT_FALSE(previewFingerprintsMatch(std::nullopt, zeroes));
    EXPECT_FALSE(previewFingerprintsMatch(std::string(), std::nullopt));
}

TEST(ReviewRules, StaleComparesFingerprintAndOutputRate) {
    struct Case {
        std::optional<std::string> rendered;
        int rate;
        std::optional<std::string> current;
        ExportSampleRate exportRate;
        bool stale;
    };
    const Case cases[] = {
        {std::nullopt, 0, std::string("x"), ExportSampleRate::hz48000, false},  // nothing rendered yet
        {std::string("x"), 0, std::string("x"), ExportSampleRate::source, false},
        {std::string("x"), 0, std::string("x"), ExportSampleRate::hz48000, true},  // source → 48 kHz
        {std::string("x"), 44100, std::string("x"), ExportSampleRate::hz44100, false},
        {std::string("x"), 44100, std::string("x"), ExportSampleRate::source, true},
        {std::string("x"), 96000, std::string("x"), ExportSampleRate::hz96000, false},
        {std::string("x"), 88200, std::string("x"), ExportSampleRate::hz96000, true},
        {std::string("x"), 48000, std::string("y"), ExportSampleRate::hz48000, true},
        {std::string("x"), 48000, std::nullopt, ExportSampleRate::hz48000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previewIsStale(c.rendered, c.rate, c.current, c.exportRate), c.stale)
            << c.rate << " " << velmar::model::sampleRateHz(c.exportRate);
    }
}

TEST(ReviewRules, TimeLabelTruncatesToWholeSeconds) {
    EXPECT_EQ(previewTimeLabel(0.0, 222.9), QStringLiteral("0:00 / 3:42"));
    EXPECT_EQ(previewTimeLabel(222.9, 222.9), QStringLiteral("3:42 / 3:42"));
    EXPECT_EQ(previewTimeLabel(65.99, 222.9), QStringLiteral("1:05 / 3:42"));
    EXPECT_EQ(previewTimeLabel(59.999, 60.0), QStringLiteral("0:59 / 1:00"));
    EXPECT_EQ(previewTimeLabel(3600.0, 3725.0), QStringLiteral("60:00 / 62:05"));
    EXPECT_EQ(previewTimeLabel(std::nan(""), std::numeric_limits<double>::infinity()), QStringLiteral("0:00 / 0:00"));
    EXPECT_EQ(previewTimeLabel(-3.0, 9.5), QStringLiteral("0:00 / 0:09"));
}

TEST(ReviewRules, PlayRestartsWithinTheEndMarginOnly) {
    const double duration = 10.0;
    EXPECT_DOUBLE_EQ(previewPlayStartS(10.0, duration), 0.0);
    EXPECT_DOUBLE_EQ(previewPlayStartS(9.995, duration), 0.0);
    EXPECT_DOUBLE_EQ(previewPlayStartS(9.98, duration), 9.98);
    EXPECT_DOUBLE_EQ(previewPlayStartS(4.0, duration), 4.0);
}

TEST(ReviewRules, RestoredPositionStaysInsideTheFile) {
    EXPECT_DOUBLE_EQ(previewRestoredPositionS(4.5, 10.0), 4.5);
    EXPECT_DOUBLE_EQ(previewRestoredPositionS(12.0, 10.0), 9.99);
    EXPECT_DOUBLE_EQ(previewRestoredPositionS(-1.0, 10.0), 0.0);
    EXPECT_DOUBLE_EQ(previewRestoredPositionS(3.0, 0.005), 0.0);
}

TEST(ReviewRules, SliderRangeIsAtLeastTheEndMargin) {
    EXPECT_DOUBLE_EQ(previewSliderMaximumS(0.004), 0.01);
    EXPECT_DOUBLE_EQ(previewSliderMaximumS(0.0), 0.01);
    EXPECT_DOUBLE_EQ(previewSliderMaximumS(222.9), 222.9);
}

TEST(ReviewRules, PreviewFileName) {
    EXPECT_EQ(previewFileName("0A1B-22"), "velmar_quality_0A1B-22.wav");
}

TEST(ReviewRules, PerspectiveWords) {
    struct Case {
        TranslationPerspective perspective;
        const char *name, *caption, *question;
        double spread;
    };
    const Case cases[] = {
        {TranslationPerspective::normal, "Normal", "YOUR MONITORING", "Start with the sound you know.", 100},
        {TranslationPerspective::mono, "Mono", "MONO FOLD-DOWN", "Does anything important disappear in mono?", 0},
        {TranslationPerspective::nearfield, "Nearfield", "MODELED NEARFIELD",
         "Do the bass, lead, and percussion feel balanced?", 100},
        {TranslationPerspective::car, "Car", "MODELED CAR", "Does the low end overpower the rest of the song?", 100},
        {TranslationPerspective::club, "Club", "MODELED CLUB",
         "Does the kick stay defined when the room gets bigger?", 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(perspectiveName(c.perspective), QString::fromUtf8(c.name));
        EXPECT_EQ(perspectiveCaption(c.perspective), QString::fromUtf8(c.caption));
        EXPECT_EQ(perspectiveQuestion(c.perspective), QString::fromUtf8(c.question));
        EXPECT_DOUBLE_EQ(perspectiveSpreadPt(c.perspective), c.spread) << c.name;
    }
    const QString room = QStringLiteral(
        "A modeled listening environment for headphones. Use familiar references and real speakers too.");
    EXPECT_EQ(perspectiveDescription(TranslationPerspective::car), room);
    EXPECT_EQ(perspectiveDescription(TranslationPerspective::club), room);
    EXPECT_NE(perspectiveDescription(TranslationPerspective::mono), room);
}

TEST(ReviewRules, TranslationStatusShowsAnErrorOnlyForARoom) {
    using P = TranslationPerspective;
    EXPECT_EQ(translationStatus(true, true, P::car), TranslationStatus::preparing);
    EXPECT_EQ(translationStatus(false, true, P::nearfield), TranslationStatus::configurationError);
    EXPECT_EQ(translationStatus(false, true, P::club), TranslationStatus::configurationError);
    EXPECT_EQ(translationStatus(false, true, P::mono), TranslationStatus::unchanged);
    EXPECT_EQ(translationStatus(false, true, P::normal), TranslationStatus::unchanged);
    EXPECT_EQ(translationStatus(false, true, std::nullopt), TranslationStatus::unchanged);
    EXPECT_EQ(translationStatus(false, false, P::car), TranslationStatus::unchanged);
}

}  // namespace
