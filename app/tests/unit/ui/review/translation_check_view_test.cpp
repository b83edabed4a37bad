// The Translation Check window over a real model's live engine: showing begins a check and hiding
// restores the listener's monitoring, the buttons, the words and the status line.
#include "ui/review/translation_check_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "playback/monitoring/headphone_handoff.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/monitoring/translation_check.h"
#include "ui/review/review_rules.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::review {
namespace translation_check_view_test {

using listening_fixture::ListeningViewTest;
using playback::TranslationPerspective;

class TranslationCheckViewTest : public ListeningViewTest {
protected:
    TranslationCheckView& make() {
        auto& view = keep(std::make_unique<TranslationCheckView>(*model, nullptr));
        view.resize(700, 640);
        view.show();
        settle();
        return view;
    }
    playback::TranslationCheck& check() { return model->realtimePlayer().translationCheck(); }
    playback::HeadphoneHandoff& headphones() { return model->realtimePlayer().headphones(); }
    playback::MonitoringControls& monitoring() { return model->realtimePlayer().monitoring(); }
    void press(TranslationCheckView& view, TranslationPerspective perspective) {
        view.perspectiveButton(perspective)->click();
        settle();
    }
};

TEST_F(TranslationCheckViewTest, ShowingBeginsAtNormalAndCarThenCloseRestoresMonitoringOff) {
    loadSong(1);
    ASSERT_FALSE(headphones().enabled());
    TranslationCheckView& view = make();
    ASSERT_TRUE(check().baseline().has_value());
    EXPECT_EQ(view.shownPerspective(), TranslationPerspective::normal);
    EXPECT_TRUE(view.perspectiveButton(TranslationPerspective::normal)->isCurrent());
    EXPECT_FALSE(headphones().enabled());  // opening changes nothing audible

    press(view, TranslationPerspective::car);
    EXPECT_TRUE(headphones().enabled());
    EXPECT_EQ(view.questionText(), QStringLiteral("Does the low end overpower the rest of the song?"));
    EXPECT_EQ(view.graphic()->perspective(), TranslationPerspective::car);
    EXPECT_TRUE(view.perspectiveButton(TranslationPerspective::car)->isCurrent());
    EXPECT_FALSE(view.perspectiveButton(TranslationPerspective::normal)->isCurrent());

    press(view, TranslationPerspective::mono);
    EXPECT_FALSE(headphones().enabled());
    EXPECT_EQ(monitoring().monitorMode(), model::MonitorMode::mono);

    view.hide();
    settle();
    EXPECT_FALSE(check().baseline().has_value());
    EXPECT_FALSE(headphones().enabled());
    EXPECT_EQ(monitoring().monitorMode(), model::MonitorMode::stereo);
}

TEST_F(TranslationCheckViewTest, AConfigurationErrorShowsOnlyWhileARoomIsHeard) {
    loadSong(1);
    TranslationCheckView& view = make();
    EXPECT_EQ(view.statusText(), QString::fromUtf8(TRANSLATION_UNCHANGED));
    press(view, TranslationPerspective::nearfield);
    ASSERT_TRUE(waitUntil([this] { return !headphones().reconfiguring(); }));
    headphones().setConfigurationError(std::string("The room could not be prepared."));
    settle();
    EXPECT_EQ(view.statusText(), QStringLiteral("The room could not be prepared."));
    press(view, TranslationPerspective::mono);
    ASSERT_TRUE(waitUntil([this] { return !headphones().reconfiguring(); }));
    // The message may still be held; mono never shows it.
    headphones().setConfigurationError(std::string("The room could not be prepared."));
    settle();
    EXPECT_EQ(view.statusText(),
              QStringLiteral("Exports stay unchanged. Closing restores your previous monitoring setup."));
}

TEST_F(TranslationCheckViewTest, ExportingDisablesAllFiveAndKeepsTheCurrentHighlighted) {
    loadSong(1);
    TranslationCheckView& view = make();
    press(view, TranslationPerspective::club);
    model->setIsExporting(true);
    settle();
    for (TranslationPerspective p : {TranslationPerspective::normal, TranslationPerspective::mono,
                                     TranslationPerspective::nearfield, TranslationPerspective::car,
                                     TranslationPerspective::club}) {
        EXPECT_FALSE(view.perspectiveButton(p)->isEnabled()) << playback::translationPerspectiveText(p);
    }
    EXPECT_TRUE(view.perspectiveButton(TranslationPerspective::club)->isCurrent());
    model->setIsExporting(false);
    settle();
    EXPECT_TRUE(view.perspectiveButton(TranslationPerspective::car)->isEnabled());
}

}  // namespace translation_check_view_test
}  // namespace velmar::ui::review
