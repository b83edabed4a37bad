// The guide on an offscreen display: its sections and their raw values, the page tables (order,
// the texts for this platform's keys, every symbol drawn), the building blocks (previews,
// folding, key caps, heights, the support button) and the frame (sidebar, page switch, scroll).
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <string_view>
#include <vector>

#include "ui/help/help_blocks.h"
#include "ui/help/help_content.h"
#include "ui/help/help_guide_view.h"
#include "ui/help/help_section.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/tools/tool_layouts.h"
#include "view_test.h"

namespace velmar::ui::help {
namespace help_guide_test {

using testing::ViewTest;

QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Every entry of a page, grids flattened, in reading order.
std::vector<HelpEntry> entries(HelpSection section) {
    std::vector<HelpEntry> all;
    for (const HelpBlock& block : helpPage(section).blocks) {
        if (block.isGrid) {
            all.insert(all.end(), block.grid.begin(), block.grid.end());
        } else {
            all.push_back(block.entry);
        }
    }
    return all;
}

const HelpEntry* entryTitled(HelpSection section, std::string_view title) {
    static std::vector<HelpEntry> kept;
    kept = entries(section);
    for (const HelpEntry& entry : kept) {
        if (entry.title == title) return &entry;
    }
    return nullptr;
}

// ---- Sections ----

TEST(HelpSections, RawValuesAreExactAndInSidebarOrder) {
    const char* raw[] = {"start", "controls", "stems", "restore", "compare", "export", "shortcuts"};
    for (size_t i = 0; i < allHelpSections.size(); ++i) {
        EXPECT_EQ(helpSectionInfo(allHelpSections[i]).rawValue, raw[i]);
        EXPECT_EQ(helpSectionFromRaw(raw[i]), allHelpSections[i]) << raw[i];
    }
    EXPECT_EQ(helpSectionFromRaw("export"), HelpSection::export_);
    for (const char* other : {"Export", "settings", "", " start", "START"}) {
        EXPECT_EQ(helpSectionFromRaw(other), std::nullopt) << other;
    }
    EXPECT_EQ(helpSectionInfo(HelpSection::shortcuts).eyebrow, "FAST CONTROL");
    EXPECT_EQ(helpSectionInfo(HelpSection::controls).eyebrow, "MASTERING TOOLS");
}

// ---- Pages ----

TEST(HelpPages, StartHasFiveNumberedStepsAmongFourCallouts) {
    std::vector<std::string_view> numbers;
    int callouts = 0;
    for (const HelpEntry& entry : entries(HelpSection::start)) {
        if (entry.kind == HelpEntryKind::step) numbers.push_back(entry.number);
        if (entry.kind == HelpEntryKind::callout) {
            ++callouts;
            EXPECT_TRUE(entry.number.empty());
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string_view>{"01", "02", "03", "04", "05"}));
    EXPECT_EQ(callouts, 4);
    EXPECT_EQ(helpPage(HelpSection::start).blocks.front().entry.kind, HelpEntryKind::callout);
}

TEST(HelpPages, StemsWorkbenchSitsBelowTheGridFollowedByFourCallouts) {
    const auto& blocks = helpPage(HelpSection::stems).blocks;
    ASSERT_EQ(blocks.size(), 7u);
    ASSERT_TRUE(blocks[1].isGrid);
    EXPECT_EQ(blocks[1].grid.size(), 11u);
    for (const HelpEntry& entry : blocks[1].grid) EXPECT_NE(entry.title, "Stem Repair Workbench");
    EXPECT_FALSE(blocks[2].isGrid);
    EXPECT_EQ(blocks[2].entry.kind, HelpEntryKind::control);
    EXPECT_EQ(blocks[2].entry.title, "Stem Repair Workbench");
    for (size_t i = 3; i < 7; ++i) EXPECT_EQ(blocks[i].entry.kind, HelpEntryKind::callout) << i;
    bool quoted = false;
    for (size_t i = 3; i < 7; ++i) quoted |= blocks[i].entry.text.find("\"is this doing anything\"") != std::string_view::npos;
    EXPECT_TRUE(quoted);
}

TEST(HelpPages, RestoreListsDeCrackleBeforeDeClickAndSharesTheMapSymbol) {
    const auto& blocks = helpPage(HelpSection::restore).blocks;
    ASSERT_TRUE(blocks[1].isGrid);
    ASSERT_EQ(blocks[1].grid.size(), 14u);
    int crackle = -1, click = -1;
    for (size_t i = 0; i < blocks[1].grid.size(); ++i) {
        if (blocks[1].grid[i].title == "De-Crackle") crackle = int(i);
        if (blocks[1].grid[i].title == "De-Click") click = int(i);
    }
    ASSERT_GE(crackle, 0);
    ASSERT_GE(click, 0);
    EXPECT_LT(crackle, click);
    const HelpEntry* map = entryTitled(HelpSection::restore, "Artifact map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->icon, "waveform.badge.magnifyingglass");
    EXPECT_EQ(blocks[1].grid[0].icon, "waveform.badge.magnifyingglass");
}

TEST(HelpPages, ControlsIsOneGridOfThirtySixEntries) {
    const auto& blocks = helpPage(HelpSection::controls).blocks;
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].isGrid);
    ASSERT_EQ(blocks[0].grid.size(), 36u);
    EXPECT_EQ(blocks[0].grid.front().title, "Guided and Studio");
    EXPECT_EQ(blocks[0].grid.back().title, "Appearance");
    EXPECT_NE(entryTitled(HelpSection::controls, "Stereo Stem EQ \u00B7 Preview"), nullptr);
}

TEST(HelpPages, CompareAndExportLayout) {
    EXPECT_EQ(helpPage(HelpSection::compare).spacing, 10);
    for (HelpSection section : allHelpSections) {
        if (section != HelpSection::compare) {
            EXPECT_EQ(helpPage(section).spacing, 12) << int(section);
        }
    }
    const auto& exportBlocks = helpPage(HelpSection::export_).blocks;
    ASSERT_EQ(exportBlocks.size(), 2u);
    EXPECT_TRUE(exportBlocks[0].isGrid);
    EXPECT_EQ(exportBlocks[0].grid.size(), 15u);
    EXPECT_EQ(exportBlocks[1].entry.kind, HelpEntryKind::callout);
    const auto& compareBlocks = helpPage(HelpSection::compare).blocks;
    ASSERT_EQ(compareBlocks.size(), 2u);
    EXPECT_EQ(compareBlocks[1].grid.size(), 19u);
    const HelpEntry* inCompare = entryTitled(HelpSection::compare, "Codec Preview");
    ASSERT_NE(inCompare, nullptr);
    const HelpEntry compareCodec = *inCompare;
    const HelpEntry* inExport = entryTitled(HelpSection::export_, "Codec Preview");
    ASSERT_NE(inExport, nullptr);
    EXPECT_EQ(compareCodec.icon, inExport->icon);
    EXPECT_NE(compareCodec.text, inExport->text);
}

TEST(HelpPages, HeadphoneReferenceCreditsTheHeadResponsesBetweenItsPieces) {
    const HelpEntry* entry = entryTitled(HelpSection::compare, "Headphone Reference");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->text.find("discarded energy is below -51 dB. Room simulation uses the MIT KEMAR head-related "
                               "responses by Bill Gardner and Keith Martin, MIT Media Lab, 1994. The Source link "
                               "opens the original dataset."),
              std::string_view::npos);
}

TEST(HelpPages, ShortcutTilesUseThisPlatformsKeys) {
    const std::vector<std::pair<std::string_view, std::string_view>> expected{
        {"Space", "Play / pause"},
        {"Tab", "Move between primary actions"},
        {"C", "Cycle playback source"},
        {"Ctrl+O", "Open audio file"},
        {"Ctrl+Alt+O", "Open stems"},
        {"Ctrl+Shift+B", "Album / Batch Master"},
        {"Ctrl+Shift+M", "Add listening note"},
        {"Ctrl+Z", "Undo"},
        {"Ctrl+Shift+Z", "Redo"},
        {"Ctrl+?", "Open this guide"},
        {"Ctrl+Shift+F", "Toggle processor Focus in Studio"},
        {"Shift + drag", "Fine dial adjustment"},
        {"Click value", "Enter a dial value"},
        {"2\u00D7 click", "Reset a knob or EQ point"},
        {"Right-click", "Open EQ point band options"},
    };
    const auto tiles = entries(HelpSection::shortcuts);
    ASSERT_EQ(tiles.size(), expected.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].kind, HelpEntryKind::tile);
        EXPECT_EQ(tiles[i].title, expected[i].first) << i;
        EXPECT_EQ(tiles[i].text, expected[i].second) << i;
    }
}

TEST(HelpPages, ProseNamesThisPlatformsKeysAndFileManager) {
    struct Case {
        HelpSection section;
        std::string_view title;
        std::string_view phrase;
    };
    const Case cases[] = {
        {HelpSection::controls, "Listening console and Focus", "Focus (Ctrl+Shift+F)"},
        {HelpSection::controls, "Tone / EQ", "hold Alt and drag vertically"},
        {HelpSection::controls, "Analyzer space", "its own size on this computer."},
        {HelpSection::stems, "Per-stem EQ", "Alt-drag for width"},
        {HelpSection::stems, "Add, replace, remove", "undoes with Ctrl+Z"},
        {HelpSection::compare, "Quick Find", "Press Ctrl+K, use"},
        {HelpSection::compare, "Close Session", "Ctrl+W or File \u25B8 Close Session"},
        {HelpSection::compare, "Listening Notes", "Press Ctrl+Shift+M or"},
        {HelpSection::export_, "24-bit WAV", "File \u25B8 Export; Ctrl+E opens"},
        {HelpSection::export_, "Album Workflow", "(Ctrl+Shift+B)"},
        {HelpSection::export_, "Export complete", "Show in Files reveals"},
    };
    for (const Case& c : cases) {
        const HelpEntry* entry = entryTitled(c.section, c.title);
        ASSERT_NE(entry, nullptr) << c.title;
        EXPECT_NE(entry->text.find(c.phrase), std::string_view::npos) << c.title;
    }
    for (HelpSection section : allHelpSections) {
        for (const HelpEntry& entry : entries(section)) {
            for (std::string_view other : {"\u2318", "\u21E7", "\u2325", "Finder", " Mac", "Command-"}) {
                EXPECT_EQ(entry.text.find(other), std::string_view::npos) << entry.title << ": " << other;
                EXPECT_EQ(entry.title.find(other), std::string_view::npos) << entry.title << ": " << other;
            }
        }
    }
}

TEST(HelpPages, EverySymbolHasADrawing) {
    std::vector<std::string_view> names{"chevron.down", "cup.and.saucer.fill", "arrow.up.forward", "xmark",
                                        "questionmark.circle", "arrow.up.right.square"};
    for (HelpSection section : allHelpSections) {
        names.push_back(helpSectionInfo(section).icon);
        for (const HelpEntry& entry : entries(section)) {
            if (entry.kind != HelpEntryKind::step && entry.kind != HelpEntryKind::tile) names.push_back(entry.icon);
        }
    }
    for (std::string_view name : names) EXPECT_TRUE(kit::Glyphs::has(q(name))) << name;
}

// ---- Blocks ----

TEST(HelpBlocksPreview, FirstSentenceWithoutItsFullStop) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sets how loud the master is. Higher values push the limiter harder.", "Sets how loud the master is"},
        {"No full stop here", "No full stop here"},
        {" . Mono check", "Mono check"},
        {"  Padded first.  Second.", "Padded first"},
        {"", ""},
        {"...", "..."},
        {"Ends here.", "Ends here"},
    };
    for (const auto& [text, preview] : cases) {
        EXPECT_EQ(HelpControl::previewText(QString::fromUtf8(text)), QString::fromUtf8(preview)) << text;
    }
}

class HelpBlocksTest : public ViewTest {};

TEST_F(HelpBlocksTest, AControlExpandsOnClickAndFoldsAgain) {
    HelpControl control(QStringLiteral("Loudness"), QStringLiteral("gauge.with.dots.needle.bottom.50percent"),
                        QStringLiteral("Sets how loud the master is. Higher values push the limiter harder."));
    show(control, {600, 120});
    EXPECT_EQ(control.previewLabel()->text(), QStringLiteral("Sets how loud the master is"));
    EXPECT_TRUE(control.previewLabel()->isVisible());
    EXPECT_FALSE(control.fullTextLabel()->isVisible());
    EXPECT_FALSE(control.hairline()->isVisible());
    EXPECT_DOUBLE_EQ(control.chevronDegrees(), 0.0);
    const int collapsedHeight = control.sizeHint().height();
    QTest::mouseClick(control.button(), Qt::LeftButton);
    EXPECT_TRUE(control.expanded());
    EXPECT_FALSE(control.previewLabel()->isVisible());
    EXPECT_TRUE(control.fullTextLabel()->isVisible());
    EXPECT_TRUE(control.hairline()->isVisible());
    EXPECT_DOUBLE_EQ(control.chevronDegrees(), 180.0);
    EXPECT_GT(control.iconTileOpacity(), 0.09);
    EXPECT_GT(control.sizeHint().height(), collapsedHeight);
    QTest::mouseClick(control.button(), Qt::LeftButton);
    EXPECT_FALSE(control.expanded());
    EXPECT_TRUE(control.previewLabel()->isVisible());
    EXPECT_FALSE(control.fullTextLabel()->isVisible());
}

TEST_F(HelpBlocksTest, AControlOutlinesItselfWhileThePointerIsOverItExpandedOrNot) {
    HelpControl control(QStringLiteral("Mono check"), QStringLiteral("circle.lefthalf.filled"), QStringLiteral(" . Mono check"));
    show(control, {600, 120});
    EXPECT_EQ(control.previewLabel()->text(), QStringLiteral("Mono check"));
    control.toggle();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&control, &enter);
    EXPECT_TRUE(control.hovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    EXPECT_FALSE(control.hovering());
    // A block made anew starts folded and not hovered.
    HelpControl again(QStringLiteral("Mono check"), QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Mono check"));
    EXPECT_FALSE(again.expanded());
    EXPECT_FALSE(again.hovering());
}

TEST_F(HelpBlocksTest, AControlUnfoldsIn022SecondsAndItsOutlineFadesIn014) {
    forceAnimations(true);
    HelpControl control(QStringLiteral("Loudness"), QStringLiteral("gauge.with.dots.needle.bottom.50percent"),
                        QStringLiteral("Sets how loud the master is. Higher values push the limiter harder."));
    show(control, {600, 120});
    control.toggle();
    EXPECT_TRUE(control.fullTextLabel()->isVisible());
    EXPECT_LT(control.fullTextLabel()->maximumHeight(), control.fullTextLabel()->sizeHint().height());
    scheduler().advanceMs(110);
    EXPECT_GT(control.reveal(), 0.0);
    EXPECT_LT(control.reveal(), 1.0);
    scheduler().advanceMs(200);
    EXPECT_EQ(control.reveal(), 1.0);
    EXPECT_EQ(control.fullTextLabel()->maximumHeight(), QWIDGETSIZE_MAX);
    // Folding keeps the text until it has shut, then the preview returns.
    control.toggle();
    EXPECT_TRUE(control.fullTextLabel()->isVisible());
    EXPECT_FALSE(control.previewLabel()->isVisible());
    scheduler().advanceMs(300);
    EXPECT_FALSE(control.fullTextLabel()->isVisible());
    EXPECT_TRUE(control.previewLabel()->isVisible());

    // From a pointer outside the block (the window system may have put it inside on showing).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    scheduler().advanceMs(300);
    ASSERT_EQ(control.hoverAmount(), 0.0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&control, &enter);
    EXPECT_LT(control.hoverAmount(), 1.0);
    scheduler().advanceMs(70);
    EXPECT_GT(control.hoverAmount(), 0.0);
    EXPECT_LT(control.hoverAmount(), 1.0);
    scheduler().advanceMs(100);
    EXPECT_EQ(control.hoverAmount(), 1.0);

    SupportButton support(QUrl(QStringLiteral("https://example.com/support")), [](const QUrl&) {});
    show(support, {180, 40});
    QApplication::sendEvent(&support, &leave);
    scheduler().advanceMs(300);
    ASSERT_EQ(support.hoverAmount(), 0.0);
    QApplication::sendEvent(&support, &enter);
    scheduler().advanceMs(80);
    EXPECT_GT(support.hoverAmount(), 0.0);
    EXPECT_LT(support.hoverAmount(), 1.0);
    scheduler().advanceMs(100);
    EXPECT_EQ(support.hoverAmount(), 1.0);
}

TEST_F(HelpBlocksTest, ACalloutFoldsOnlyPastTwoHundredThirtyCharacters) {
    // 230 user-perceived characters, each a letter and a combining accent (460 code units).
    QString accented;
    for (int i = 0; i < 230; ++i) accented += QStringLiteral("e\u0301");
    HelpCallout atLimit(QStringLiteral("sparkles"), accented);
    EXPECT_FALSE(atLimit.isLong());
    EXPECT_FALSE(atLimit.hasChevron());
    show(atLimit, {400, 200});
    QTest::mouseClick(&atLimit, Qt::LeftButton);
    EXPECT_FALSE(atLimit.expanded());

    QString words;
    while (words.size() < 231) words += QStringLiteral("word ");
    words.truncate(231);
    HelpCallout past(QStringLiteral("sparkles"), words);
    EXPECT_TRUE(past.isLong());
    EXPECT_TRUE(past.hasChevron());
    show(past, {400, 200});
    EXPECT_EQ(past.textLabel()->wrappedLines(past.textLabel()->width()).size(), 2);
    const int folded = past.sizeHint().height();
    QTest::mouseClick(&past, Qt::LeftButton);
    EXPECT_TRUE(past.expanded());
    EXPECT_GT(past.textLabel()->wrappedLines(past.textLabel()->width()).size(), 2);
    EXPECT_GT(past.sizeHint().height(), folded);
}

TEST_F(HelpBlocksTest, TileKeysShrinkBeforeTheyAreCut) {
    ShortcutTile tile(QStringLiteral("Ctrl+Shift+Alt+Backspace"), QStringLiteral("Something long enough to need more "
                                                                                 "than two lines in a narrow tile, and "
                                                                                 "then some more words"));
    show(tile, {260, 90});
    const QString keys = tile.keysLabel()->text();
    const kit::FittedText fitted = kit::fitText(keys, kit::kitFont(12, QFont::Black), 72, 0.72);
    EXPECT_TRUE(fitted.shrunk);
    // Down to 72 % of 12 points (9 after rounding up) before cutting.
    EXPECT_EQ(fitted.font.pixelSize(), 9);
    EXPECT_TRUE(tile.keysLabel()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(tile.actionLabel()->wrappedLines(tile.actionLabel()->width()).size(), 2);
}

TEST_F(HelpBlocksTest, AStepIsAtLeastSeventySixHighAndGrowsWithItsText) {
    HelpStep shortStep(QStringLiteral("01"), QStringLiteral("Load a track"), QStringLiteral("Drop in audio."));
    show(shortStep, {600, 60});
    EXPECT_GE(shortStep.height(), 76 + 2 * 14);
    QString longText;
    for (int i = 0; i < 60; ++i) longText += QStringLiteral("Drop in audio or use Open. ");
    HelpStep longStep(QStringLiteral("02"), QStringLiteral("Repair"), longText);
    longStep.resize(600, longStep.heightForWidth(600));
    EXPECT_GT(longStep.layout()->totalHeightForWidth(600), 76 + 2 * 14 + 40);
}

TEST_F(HelpBlocksTest, TheSupportButtonOpensOnlyAValidAddress) {
    std::vector<QUrl> opened;
    auto open = [&opened](const QUrl& url) { opened.push_back(url); };
    SupportButton none(QUrl(), open);
    EXPECT_TRUE(none.isHidden());
    SupportButton broken(QUrl(QStringLiteral("http://exa mple.com/%zz"), QUrl::StrictMode), open);
    show(broken, {170, 40});
    QTest::mouseClick(&broken, Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    SupportButton good(QUrl(QStringLiteral("https://example.com/support")), open);
    show(good, {170, 40});
    QTest::mouseClick(&good, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.com/support")));
    EXPECT_FALSE(SupportButton::tipText().isEmpty());
}

// ---- The guide ----

class HelpGuideViewTest : public ViewTest {
protected:
    HelpGuideView::Options options() { return {QUrl(QStringLiteral("https://example.com/support")), [](const QUrl&) {}}; }
};

TEST_F(HelpGuideViewTest, TheGuideInsideAWindowDrawsTheTipsOfItsControlsInItsOwnLayer) {
    QWidget window;
    auto* guide = new HelpGuideView(nullptr, std::nullopt, {}, options(), &window);
    guide->setGeometry(40, 30, HelpGuideView::SHEET_WIDTH, HelpGuideView::SHEET_HEIGHT);
    show(window, {HelpGuideView::SHEET_WIDTH + 80, HelpGuideView::SHEET_HEIGHT + 60});
    kit::TooltipLayer* own = kit::TooltipLayer::of(guide);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->parentWidget(), guide);
    EXPECT_EQ(own->geometry(), guide->rect());
    EXPECT_EQ(kit::tooltipRootOf(guide->detachButton()), guide);
    // Outside the guide the window's own layer stays the root.
    auto* beside = new QWidget(&window);
    EXPECT_EQ(kit::tooltipRootOf(beside), &window);
    kit::TooltipLayer* windowLayer = kit::TooltipLayer::ensure(beside);
    EXPECT_NE(windowLayer, own);

    // A tip inside the guide shows in the guide's layer, at its place in the guide.
    kit::TooltipCenter::shared().resetForTesting();
    auto* inside = new QWidget(guide);
    inside->setGeometry(300, 300, 40, 20);
    inside->show();
    kit::tip(inside, QStringLiteral("Inside the guide"));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(inside, &enter);
    scheduler().advanceMs(900);
    ASSERT_TRUE(kit::TooltipCenter::shared().active());
    EXPECT_EQ(kit::TooltipCenter::shared().active()->window, guide);
    EXPECT_EQ(kit::TooltipCenter::shared().active()->anchor, QRectF(300, 300, 40, 20));
    EXPECT_TRUE(own->bubbleRect());
    EXPECT_FALSE(windowLayer->bubbleRect());
    kit::TooltipCenter::shared().resetForTesting();
}

TEST_F(HelpGuideViewTest, SidebarRowsReadByTitleAndMarkTheCurrentOne) {
    HelpGuideView guide(nullptr, std::nullopt, {}, options());
    show(guide, {HelpGuideView::SHEET_WIDTH, HelpGuideView::SHEET_HEIGHT});
    EXPECT_EQ(guide.size(), QSize(HelpGuideView::SHEET_WIDTH, HelpGuideView::SHEET_HEIGHT));
    const char* titles[] = {"Start", "Controls", "Stems", "Restore", "Compare", "Export", "Shortcuts"};
    ASSERT_EQ(guide.sidebarRows().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(guide.sidebarRows()[i]->button()->accessibleName(), QString::fromLatin1(titles[i]));
        // The current row is the selected one of the list, not a checked toggle.
        const QAccessible::State state = QAccessible::queryAccessibleInterface(guide.sidebarRows()[i]->button())->state();
        EXPECT_EQ(bool(state.selected), i == 0) << i;
        EXPECT_FALSE(state.checkable) << i;
    }
    // Without a tool-window store there is nothing to detach into.
    EXPECT_FALSE(guide.detachButton()->isVisibleTo(&guide));
    QTest::mouseClick(guide.sidebarRows()[6]->button(), Qt::LeftButton);
    EXPECT_EQ(guide.section(), HelpSection::shortcuts);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(guide.sidebarRows()[6]->button())->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(guide.sidebarRows()[0]->button())->state().selected);
    EXPECT_EQ(guide.page()->objectName(), QStringLiteral("HelpPage.shortcuts"));
    auto* eyebrow = guide.findChild<kit::TextLabel*>(QStringLiteral("HelpEyebrow"));
    ASSERT_NE(eyebrow, nullptr);
    EXPECT_EQ(eyebrow->text(), QStringLiteral("FAST CONTROL"));
    EXPECT_EQ(guide.findChildren<ShortcutTile*>().size(), 15);
}

TEST_F(HelpGuideViewTest, ASectionChangeShowsTheNewPageFromItsTop) {
    HelpGuideView guide(nullptr, std::nullopt, {}, options());
    show(guide, {HelpGuideView::SHEET_WIDTH, HelpGuideView::SHEET_HEIGHT});
    guide.selectSection(HelpSection::controls);
    QCoreApplication::processEvents();
    QScrollBar* bar = guide.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(bar->maximum());
    guide.selectSection(HelpSection::compare);
    scheduler().advanceMs(300);
    EXPECT_EQ(bar->value(), 0);
    auto* top = guide.findChild<QWidget*>(QStringLiteral("help-top"));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->height(), 0);
    EXPECT_EQ(guide.pageLayout()->spacing(), 10);
    guide.selectSection(HelpSection::export_);
    EXPECT_EQ(guide.pageLayout()->spacing(), 12);
}

TEST(HelpGuideMotion, ReduceMotionSwitchesPagesWithTheShortFade) {
    EXPECT_EQ(HelpGuideView::pageSwitchMotion(true), kit::Motion::fadeOnly);
    EXPECT_EQ(HelpGuideView::pageSwitchMotion(false), kit::Motion::micro);
}

}  // namespace help_guide_test
}  // namespace velmar::ui::help
