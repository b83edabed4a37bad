// The stereo detail panel against a host that counts begin-edit calls: each chip flips its own
// switch after one begin, the amount knob spans 0…50 %, resets to 20 % and takes typed values.
#include <gtest/gtest.h>

#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/stereo/stereo_detail_panel.h"
#include "view_test.h"

namespace velmar::ui::studio::stereo {
namespace stereo_detail_panel_test {

class StereoDetailPanelTest : public testing::ViewTest {
protected:
    void make(const model::StereoDetailSettings& settings) {
        panel = std::make_unique<StereoDetailPanel>(settings, [this] { ++begins; });
        QObject::connect(panel.get(), &StereoDetailPanel::settingsEdited,
                         [this](const model::StereoDetailSettings& s) { edits.push_back(s); });
        show(*panel, QSize(900, 180));
    }
    std::unique_ptr<StereoDetailPanel> panel;
    int begins = 0;
    std::vector<model::StereoDetailSettings> edits;
};

TEST_F(StereoDetailPanelTest, EachChipFlipsOnlyItsOwnSwitchAfterOneBegin) {
    model::StereoDetailSettings start;
    start.stereoize = 0.3;
    make(start);
    panel->recoverChip().click();
    EXPECT_EQ(begins, 1);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].recoverEnabled);
    EXPECT_FALSE(edits[0].stereoizeEnabled);
    EXPECT_EQ(edits[0].stereoize, 0.3);
    EXPECT_TRUE(panel->recoverChip().processorEnabled());
    panel->stereoizeChip().click();
    EXPECT_EQ(begins, 2);
    EXPECT_TRUE(edits[1].stereoizeEnabled);
    EXPECT_TRUE(edits[1].recoverEnabled);
}

TEST_F(StereoDetailPanelTest, AmountKnobSpansHalfAndResetsToTwentyPercent) {
    model::StereoDetailSettings start;
    start.recover = 0.2;
    start.stereoize = 0.45;
    make(start);
    kit::Knob& recover = panel->recoverKnob();
    EXPECT_EQ(recover.title(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(recover.display(), QStringLiteral("20%"));
    EXPECT_NEAR(recover.value(), 0.4, 1e-12);
    EXPECT_EQ(panel->stereoizeKnob().display(), QStringLiteral("45%"));
    // Typing 35 stores 0.35.
    ASSERT_TRUE(recover.commitEntry(QStringLiteral("35")));
    ASSERT_FALSE(edits.empty());
    EXPECT_NEAR(edits.back().recover, 0.35, 1e-12);
    EXPECT_EQ(begins, 1);
    recover.resetToDefault(true);
    EXPECT_NEAR(edits.back().recover, 0.2, 1e-12);
    EXPECT_EQ(begins, 2);
    // The dial's right end is 50 %.
    recover.stepBy(1.0);
    EXPECT_NEAR(edits.back().recover, 0.5, 1e-12);
    EXPECT_EQ(stereoDetailAmountText(0.5), QStringLiteral("50%"));
    EXPECT_EQ(stereoDetailAmountText(0.0), QStringLiteral("0%"));
    // Switched off, the amounts stay editable.
    EXPECT_TRUE(recover.isEnabled());
}

TEST_F(StereoDetailPanelTest, CaptionsAndTheirTooltips) {
    make({});
    QStringList captions;
    for (kit::TextLabel* label : panel->findChildren<kit::TextLabel*>()) captions << label->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Re-center detail removed by narrowing.")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Space above 250 Hz; added width cancels in mono.")));
    EXPECT_TRUE(captions.contains(QStringLiteral("RECOVER SIDES")));
    EXPECT_TRUE(captions.contains(QStringLiteral("STEREOIZE")));
    for (kit::TextLabel* label : panel->findChildren<kit::TextLabel*>()) {
        if (label->text() == QStringLiteral("Space above 250 Hz; added width cancels in mono.")) {
            EXPECT_EQ(kit::TipModifier::of(label)->text(),
                      QStringLiteral("Add subtle space from the center above 250 Hz. Added width cancels on mono "
                                     "fold-down."));
        }
    }
}

}  // namespace stereo_detail_panel_test
}  // namespace velmar::ui::studio::stereo
