// The Guided listening views: the three-column layout's sizes and places, the time text, the live
// readout's texts, and the playback bar over a real model: what is off without a song, the Space
// key only in the embedded bar, the compact form, the mono check item and the note item's limit;
// the waveform's playhead and the live readout painting opaquely with the card's own pixels.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "playback/monitoring/translation_check.h"
#include "ui/guided/guided_listening_columns.h"
#include "ui/guided/guided_listening_view.h"
#include "ui/guided/guided_playback_bar.h"
#include "ui/guided/guided_playback_readout.h"
#include "ui/main/listening_note_markers.h"
#include "ui/viz/playhead_layer.h"
#include "ui/viz/waveform_view.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::guided {
namespace guided_listening_test {

using listening_fixture::ListeningViewTest;
using Perspective = playback::TranslationPerspective;

// A child of a fixed ideal size.
QWidget* fixedChild(QWidget* parent, int width, int height) {
    auto* child = new QWidget(parent);
    child->setFixedSize(width, height);
    return child;
}

TEST(GuidedListeningColumnsLayout, TheMiddleStaysCentredAndTheIdealWidthIsNeverLess) {
    QWidget host;
    auto* columns = new GuidedListeningColumns(16, &host);
    QWidget* first = fixedChild(&host, 120, 30);
    QWidget* middle = fixedChild(&host, 200, 40);
    QWidget* last = fixedChild(&host, 300, 20);
    columns->addWidget(first);
    columns->addWidget(middle);
    columns->addWidget(last);
    // 2 × max(120, 300) + 200 + 2 × 16.
    EXPECT_EQ(columns->idealWidth(), 832);
    EXPECT_EQ(columns->sizeThatFits(std::nullopt), QSize(832, 40));
    EXPECT_EQ(columns->sizeThatFits(1000), QSize(1000, 40));
    EXPECT_EQ(columns->sizeThatFits(800), QSize(832, 40));
    columns->setGeometry(QRect(0, 0, 1000, 60));
    EXPECT_EQ(first->geometry(), QRect(0, 15, 120, 30));
    EXPECT_EQ(middle->geometry().center().x() + 1, 500);  // 400…599: its middle is 500
    EXPECT_EQ(middle->geometry(), QRect(400, 10, 200, 40));
    EXPECT_EQ(last->geometry(), QRect(700, 20, 300, 20));
}

TEST(GuidedListeningColumnsLayout, OtherThanThreeChildrenTakeNoSpace) {
    QWidget host;
    auto* columns = new GuidedListeningColumns(16, &host);
    columns->addWidget(fixedChild(&host, 120, 30));
    columns->addWidget(fixedChild(&host, 200, 30));
    EXPECT_EQ(columns->idealWidth(), 0);
    EXPECT_EQ(columns->sizeThatFits(500), QSize(0, 0));
}

TEST(GuidedPlaybackBarTime, WholeSecondsRoundedDownAndNothingOutOfRange) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, const char*>> cases = {
        {0.0, "0:00"},   {59.99, "0:59"},  {60.0, "1:00"},  {65.9, "1:05"}, {599.5, "9:59"}, {3600.0, "60:00"},
        {6000.0, "100:00"}, {-3.0, "0:00"}, {NaN, "0:00"},  {INF, "0:00"},  {-INF, "0:00"}, {1e300, "0:00"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(GuidedPlaybackBar::time(seconds), QString::fromLatin1(text)) << seconds;
    }
}

TEST(GuidedPlaybackReadoutTexts, StatusTranslationAndMeterReadings) {
    EXPECT_EQ(GuidedPlaybackReadout::statusText(false, true, true), QStringLiteral("Ready to listen"));
    EXPECT_EQ(GuidedPlaybackReadout::statusText(true, true, true), QStringLiteral("Playing Reference"));
    EXPECT_EQ(GuidedPlaybackReadout::statusText(true, false, true), QStringLiteral("Playing Mastered"));
    EXPECT_EQ(GuidedPlaybackReadout::statusText(true, false, false), QStringLiteral("Playing Original"));
    EXPECT_EQ(GuidedPlaybackReadout::translationText(std::nullopt), std::nullopt);
    EXPECT_EQ(GuidedPlaybackReadout::translationText(Perspective::normal), std::nullopt);
    EXPECT_EQ(GuidedPlaybackReadout::translationText(Perspective::club), QStringLiteral("Translation: Club"));
    EXPECT_EQ(GuidedPlaybackReadout::translationSymbol(Perspective::club), QStringLiteral("hifispeaker.and.homepod.fill"));
    EXPECT_EQ(GuidedPlaybackReadout::translationText(Perspective::mono), QStringLiteral("Translation: Mono"));
    const QString dash = QStringLiteral("\u2014");
    EXPECT_EQ(GuidedPlaybackReadout::readingText(-90.0f, true), dash);
    EXPECT_EQ(GuidedPlaybackReadout::readingText(-89.96f, true), QStringLiteral("-90.0"));
    EXPECT_EQ(GuidedPlaybackReadout::readingText(0.04f, true), QStringLiteral("0.0"));
    EXPECT_EQ(GuidedPlaybackReadout::readingText(-14.2f, true), QStringLiteral("-14.2"));
    EXPECT_EQ(GuidedPlaybackReadout::readingText(-14.2f, false), dash);
    EXPECT_EQ(GuidedPlaybackReadout::readingText(std::numeric_limits<float>::quiet_NaN(), true), dash);
    EXPECT_EQ(GuidedPlaybackReadout::readingText(std::numeric_limits<float>::infinity(), true), dash);
}

class GuidedPlaybackBarTest : public ListeningViewTest {
protected:
    GuidedPlaybackBar& bar(bool compact, bool embedded, bool shortcut) {
        GuidedPlaybackBar::Options options{compact, embedded, shortcut};
        auto& made = keep(std::make_unique<GuidedPlaybackBar>(*model, nullptr, options));
        show(made, QSize(1000, compact ? 64 : 110));
        return made;
    }
    QAction* menuItem(QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions()) {
            if (action->text() == title) return action;
        }
        return nullptr;
    }
};

TEST_F(GuidedPlaybackBarTest, WithoutASongPlayAndSourcesAreOffWhileGainMatchAndTheMenuRespond) {
    GuidedPlaybackBar& b = bar(false, true, true);
    EXPECT_TRUE(b.disabled());
    EXPECT_FALSE(b.playButton()->isEnabled());
    EXPECT_FALSE(b.sourceChoices()->isEnabled());
    EXPECT_EQ(b.sourceButtonCount(), 2);  // no reference loaded
    EXPECT_TRUE(b.gainMatchChip()->isEnabled());
    EXPECT_TRUE(b.menuButton()->isEnabled());
    const bool before = model->realtimePlayer().monitoring().gainMatchEnabled();
    b.gainMatchChip()->click();
    EXPECT_EQ(model->realtimePlayer().monitoring().gainMatchEnabled(), !before);
    EXPECT_EQ(b.gainMatchChip()->accessibleValue(), before ? QStringLiteral("Off") : QStringLiteral("On"));
    EXPECT_EQ(b.elapsedText(), QStringLiteral("0:00"));
    // The readout: nothing to read.
    ASSERT_NE(b.readout(), nullptr);
    EXPECT_EQ(b.readout()->status(), QStringLiteral("Ready to listen"));
    EXPECT_EQ(b.readout()->loudnessText(), QStringLiteral("\u2014"));
    EXPECT_EQ(b.readout()->peakText(), QStringLiteral("\u2014"));
    EXPECT_EQ(b.readout()->translation(), std::nullopt);
    // Hidden in a window on show (Studio over Guided), the readout reads nothing; shown again, it
    // reads what changed meanwhile.
    playback::TranslationCheck& check = model->realtimePlayer().translationCheck();
    b.readout()->hide();
    check.setPerspective(Perspective::club);
    EXPECT_EQ(b.readout()->translation(), std::nullopt);
    b.readout()->show();
    EXPECT_EQ(b.readout()->translation(), QStringLiteral("Translation: Club"));
    check.setPerspective(std::nullopt);
    EXPECT_EQ(b.readout()->translation(), std::nullopt);
}

TEST_F(GuidedPlaybackBarTest, SpaceTogglesPlayOnlyInTheEmbeddedBarAndNotWhileTypingText) {
    loadSong(20);
    GuidedPlaybackBar& compact = bar(true, false, false);
    EXPECT_EQ(compact.spaceShortcut(), nullptr);
    GuidedPlaybackBar& embedded = bar(false, true, true);
    ASSERT_NE(embedded.spaceShortcut(), nullptr);
    EXPECT_EQ(embedded.spaceShortcut()->key(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(embedded.spaceShortcut()->context(), Qt::WindowShortcut);
    QApplication::setActiveWindow(&embedded);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&embedded));
    embedded.setFocusPolicy(Qt::StrongFocus);
    embedded.setFocus();
    QTest::keyClick(&embedded, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return model->realtimePlayer().isPlaying(); }));
    QTest::keyClick(&embedded, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !model->realtimePlayer().isPlaying(); }));
    // The pinned copy's window has no such key.
    QApplication::setActiveWindow(&compact);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&compact));
    compact.setFocusPolicy(Qt::StrongFocus);
    compact.setFocus();
    QTest::keyClick(&compact, Qt::Key_Space);
    settle();
    EXPECT_FALSE(model->realtimePlayer().isPlaying());
    QApplication::setActiveWindow(&embedded);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&embedded));
    // A text field in the window keeps its space.
    auto* field = new QLineEdit(&embedded);
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    settle();
    EXPECT_FALSE(model->realtimePlayer().isPlaying());
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    embedded.spacePressed();
    EXPECT_FALSE(model->realtimePlayer().isPlaying());
    model->realtimePlayer().stop();
}

TEST_F(GuidedPlaybackBarTest, TheCompactBarHasNoReadoutAndIsThePinnedPlayback) {
    GuidedPlaybackBar& compact = bar(true, false, false);
    EXPECT_EQ(compact.readout(), nullptr);
    EXPECT_EQ(compact.accessibleName(), QStringLiteral("Pinned playback"));
    EXPECT_EQ(compact.padding(), 10);
    GuidedPlaybackBar& full = bar(false, true, true);
    EXPECT_NE(full.readout(), nullptr);
    EXPECT_EQ(full.accessibleName(), QStringLiteral("Playback"));
    EXPECT_EQ(full.padding(), 14);
}

TEST_F(GuidedPlaybackBarTest, NarrowWidthsStackTheSourcesBelow) {
    GuidedPlaybackBar& b = bar(false, true, false);
    EXPECT_TRUE(b.wideArrangement());
    b.resize(430, 200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.wideArrangement());
    EXPECT_GT(b.sourceChoices()->geometry().top(), b.playButton()->mapTo(&b, QPoint(0, 0)).y());
    b.resize(1000, 110);
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.wideArrangement());
}

TEST_F(GuidedPlaybackBarTest, TheMonoItemNamesItsStateAndEndsATranslationCheck) {
    GuidedPlaybackBar& b = bar(false, true, false);
    playback::RealtimeEngine& player = model->realtimePlayer();
    player.translationCheck().select(Perspective::club);
    ASSERT_EQ(player.translationCheck().perspective(), Perspective::club);
    player.monitoring().setMonoCheck(true);
    b.refresh();
    EXPECT_EQ(b.menuButton()->accessibleValue(), QStringLiteral("Mono check on"));
    std::unique_ptr<QMenu> menu(b.buildMenu());
    QAction* mono = menuItem(*menu, QStringLiteral("Mono check \u00B7 On"));
    ASSERT_NE(mono, nullptr);
    mono->trigger();
    EXPECT_FALSE(player.monitoring().monoCheckEnabled());
    EXPECT_EQ(player.translationCheck().perspective(), std::nullopt);
    b.refresh();
    EXPECT_EQ(b.menuButton()->accessibleValue(), QStringLiteral("Stereo playback"));
    std::unique_ptr<QMenu> again(b.buildMenu());
    EXPECT_NE(menuItem(*again, QStringLiteral("Mono check \u00B7 Off")), nullptr);
    // No saved versions: no section of them.
    for (QAction* action : again->actions()) EXPECT_NE(action->text(), QStringLiteral("Saved versions"));
}

TEST_F(GuidedPlaybackBarTest, AddListeningNoteIsOffAt500Notes) {
    loadSong(20);
    GuidedPlaybackBar& b = bar(false, true, false);
    std::unique_ptr<QMenu> menu(b.buildMenu());
    QAction* add = menuItem(*menu, QStringLiteral("Add listening note"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());
    add->trigger();  // no store: the note is added, no window opens
    EXPECT_EQ(model->settings().listeningNotes().size(), 1u);
    std::vector<model::ListeningNote> notes;
    for (int i = 0; i < 500; ++i) notes.push_back({model::Uuid::random(), 1.0, "n", false});
    model->settings().setListeningNotes(notes);
    std::unique_ptr<QMenu> full(b.buildMenu());
    EXPECT_FALSE(menuItem(*full, QStringLiteral("Add listening note"))->isEnabled());
}

TEST_F(GuidedPlaybackBarTest, TheListeningCardHoldsTheWaveformMarkersAndTheEmbeddedBar) {
    auto& card = keep(std::make_unique<GuidedListeningView>(*model, nullptr, true));
    show(card, QSize(1000, 300));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Listen and compare"));
    EXPECT_TRUE(card.disabled());
    EXPECT_TRUE(card.playbackBar()->options().embedded);
    EXPECT_FALSE(card.playbackBar()->options().compact);
    EXPECT_NE(card.playbackBar()->spaceShortcut(), nullptr);
    EXPECT_EQ(card.markers()->geometry(), card.waveform()->geometry());
    EXPECT_EQ(card.waveform()->height(), 108);
    loadSong(20);
    EXPECT_FALSE(card.disabled());
    model->settings().setAuditionEditorActive(true);
    card.refresh();
    EXPECT_FALSE(card.markers()->isVisible());
}

TEST_F(GuidedPlaybackBarTest, ThePlayheadAndTheReadoutPaintTheCardUnderThemAsTheCardDoes) {
    loadSong(20);
    for (const kit::ColorScheme scheme : {kit::ColorScheme::dark, kit::ColorScheme::light}) {
        forceScheme(scheme);
        auto& card = keep(std::make_unique<GuidedListeningView>(*model, nullptr, false));
        auto& plain = keep(std::make_unique<GuidedListeningView>(*model, nullptr, false));
        show(card, QSize(720, 300));
        show(plain, QSize(720, 300));
        GuidedPlaybackReadout* readout = card.playbackBar()->readout();
        ASSERT_NE(readout, nullptr);
        EXPECT_TRUE(card.waveform()->playheadLayer()->paintsOpaquely());
        EXPECT_TRUE(readout->testAttribute(Qt::WA_OpaquePaintEvent));
        // The same card with both painted over the card's own painting.
        plain.waveform()->setGround({});
        plain.playbackBar()->readout()->setGround({});
        EXPECT_FALSE(plain.waveform()->playheadLayer()->paintsOpaquely());
        const QImage opaque = card.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage painted = plain.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(opaque.size(), painted.size());
        // Under the two the pixels are the card's exactly. Around them the card paints itself with
        // them cut out: its glow's steps along a row count from where the cut row starts, at most
        // a step apart.
        const QRegion exact = QRegion(QRect(card.waveform()->barField()->mapTo(&card, QPoint(0, 0)),
                                            card.waveform()->barField()->size())) +
                              QRect(readout->mapTo(&card, QPoint(0, 0)), readout->size());
        EXPECT_EQ(testing::pixelsApart(opaque, painted, exact, 1), 0) << int(scheme);
    }
}

}  // namespace guided_listening_test
}  // namespace velmar::ui::guided
