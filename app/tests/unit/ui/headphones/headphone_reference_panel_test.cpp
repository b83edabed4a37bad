// The Headphone Monitoring window over a real model's live engine: its frame and page hand-over,
// the warning line, the room section and the room import, the speaker presentation and listening
// controls, and the listening-space card's words and drawing geometry.
#include "ui/headphones/headphone_reference_panel.h"

#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <tuple>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/headphone_handoff.h"
#include "unit/ui/guided/listening_fixture.h"
#include "ui/headphones/headphone_listening_visual.h"
#include "ui/headphones/listening_space_drawing.h"
#include "ui/headphones/preset_section.h"
#include "ui/headphones/room_chip.h"
#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/headphone_reference_control.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::headphones {
namespace headphone_reference_panel_test {

using listening_fixture::ListeningViewTest;
using velmar::headphones::HeadphoneRoomLibrary;

// Runs background jobs only when the test says so.
class HeldRunner final : public playback::BackgroundRunner {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.emplace_back(std::move(work), std::move(done));
    }
    void finishAll() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job.first();
            job.second();
        }
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

const RoomModel& roomNamed(const std::string& id) { return *BinauralRoomResponse::findModel(id); }

// A display clock the test ticks by hand.
class FakeDisplayClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>& client) override { clients.push_back(client); }
    void remove(const playback::DisplayClockClient* client) override {
        std::erase_if(clients, [&](const auto& weak) { return weak.expired() || weak.lock().get() == client; });
    }
    double mediaTime() const override { return time; }
    void tick(double at) {
        time = at;
        for (const auto& weak : std::vector(clients))
            if (auto client = weak.lock()) client->displayClockTick(at);
    }
    std::vector<std::weak_ptr<playback::DisplayClockClient>> clients;
    double time = 0.0;
};

class HeadphonePanelTest : public ListeningViewTest {
protected:
    HeadphoneReferencePanel& make(std::optional<tools::ToolWindow> detached = std::nullopt,
                                  tools::ToolWindowStore* store = nullptr,
                                  InstalledRoomData installed = {true, [](const std::string&) { return true; }}) {
        HeadphonePanelOptions options;
        options.roomDirectory = dir.filePath("rooms").toStdString();
        options.runner = runner;
        options.measuredRoomAvailable = false;
        options.installedRoomData = std::move(installed);
        options.displayClock = displayClock;
        options.now = now;
        options.chooseRoomFile = [this](const QString& message) {
            panelMessages.push_back(message);
            std::optional<std::string> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return answer;
        };
        return keep(std::make_unique<HeadphoneReferencePanel>(model->realtimePlayer(), *prefs, store, detached,
                                                              [this] { ++closes; }, options));
    }
    playback::HeadphoneHandoff& engine() { return model->realtimePlayer().headphones(); }
    // A float WAV of `channels` channels: an impulse on every path, or silence on LL when asked.
    std::string writeRoom(const std::string& name, int channels, long frames, int rate = 48000, bool silentLL = false) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, channels, frames,
                                 [silentLL](long frame, int channel) {
                                     if (silentLL && channel == 0) return 0.0f;
                                     return frame == 0 ? 0.5f : 0.0f;
                                 });
        return path;
    }
    // Imports through the panel: the file is chosen, the held job runs.
    void importThrough(HeadphoneReferencePanel& panel, const std::string& path) {
        answers.push_back(path);
        panel.importRoom();
        runner->finishAll();
    }

    std::shared_ptr<HeldRunner> runner = std::make_shared<HeldRunner>();
    // The listening-space drawing's display clock and time (empty: the application's).
    std::shared_ptr<playback::DisplayClockInterface> displayClock;
    std::function<double()> now;
    std::deque<std::optional<std::string>> answers;
    std::vector<QString> panelMessages;
    int closes = 0;
};

// ---- Frame ----

TEST_F(HeadphonePanelTest, TheFrameSaysExportsStayUnchangedAndShowsTheListeningPageFirst) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    bool note = false;
    for (auto* label : panel.findChildren<kit::TextLabel*>()) {
        note = note || label->text() == QStringLiteral("Listening only \u00B7 exports stay unchanged");
    }
    EXPECT_TRUE(note);
    EXPECT_EQ(panel.page(), QStringLiteral("Listening"));
    EXPECT_EQ(panel.width(), 680);
    EXPECT_EQ(panel.pageArea()->height(), 465);
    EXPECT_TRUE(panel.pageBlock("Listening")->isVisible());
    EXPECT_FALSE(panel.pageBlock("Setup")->isVisible());
    // No profile: the strip names the empty one.
    EXPECT_EQ(panel.profileName()->text(), QStringLiteral("No calibration"));
    // Labels of the selector, and the placeholders the headphone setup's own work replaces.
    EXPECT_EQ(panel.pageSelector()->pill(1)->label(), QStringLiteral("Headphone setup"));
    EXPECT_EQ(panel.pageSelector()->pill(2)->label(), QStringLiteral("Monitor levels"));
    EXPECT_NE(panel.presetSection(), nullptr);
    for (const char* block : {"presetSection", "profileSection", "HeadphoneCalibrationTuning", "levelSection"}) {
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("headphonePlaceholder.") + block), nullptr) << block;
    }
    EXPECT_NE(panel.levelSection(), nullptr);
    EXPECT_NE(panel.calibrationTuning(), nullptr);
    // Without a store the detach button shows nothing.
    EXPECT_FALSE(panel.detachButton()->isVisible());
}

TEST_F(HeadphonePanelTest, AChangeOfPageFadesTheNewPageInAlongTheSoftMotion) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    EXPECT_EQ(panel.pageOpacity(), 1.0) << "the first page is shown as it is";
    // The soft spring (response 0.32 s, damping 0.86): five display frames in,
    // 1 − e^(−ζωt)(cos ω_d t + ζω/ω_d sin ω_d t) ≈ 0.530 with ω = 2π/0.32, ω_d = ω√(1 − ζ²);
    // settled within 0.5 s.
    forceAnimations(true);
    panel.changeHeadphonesButton()->click();
    EXPECT_TRUE(panel.pageBlock("Setup")->isVisible());
    EXPECT_FALSE(panel.pageBlock("Listening")->isVisible());
    EXPECT_EQ(panel.pageOpacity(), 0.0);
    const auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) scheduler().advanceMs(1000.0 / 60.0);
    };
    frames(5);
    EXPECT_NEAR(panel.pageOpacity(), 0.530, 0.005);
    frames(30);
    EXPECT_EQ(panel.pageOpacity(), 1.0);
    // With animations off a change of page shows the page at once.
    forceAnimations(false);
    panel.pageSelector()->pill(2)->click();
    EXPECT_EQ(panel.pageOpacity(), 1.0);
}

TEST_F(HeadphonePanelTest, ChangeHeadphonesGoesToSetupAndTheLevelsPageIsShorter) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    panel.changeHeadphonesButton()->click();
    EXPECT_EQ(panel.page(), QStringLiteral("Setup"));
    EXPECT_EQ(panel.pageSelector()->selection().toString(), QStringLiteral("Setup"));
    EXPECT_TRUE(panel.pageBlock("Setup")->isVisible());
    EXPECT_EQ(panel.pageArea()->height(), 465);
    panel.pageSelector()->pill(2)->click();
    EXPECT_EQ(panel.page(), QStringLiteral("Levels"));
    EXPECT_EQ(panel.pageArea()->height(), 300);
    // A page name outside the three shows no block, the warning line still does.
    engine().setConfigurationError(std::string("Engine trouble"));
    panel.setPage(QStringLiteral("Foo"));
    for (const char* page : {"Listening", "Setup", "Levels"}) EXPECT_FALSE(panel.pageBlock(page)->isVisible());
    EXPECT_TRUE(panel.warningLabel()->isVisible());
    // The close button and Escape both close.
    panel.closeButton()->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &escape);
    EXPECT_EQ(closes, 2);
}

TEST_F(HeadphonePanelTest, DetachingOnSetupOpensTheWindowOnSetupAndEmptiesTheSnapshot) {
    tools::ToolWindowStore store(*model);
    auto& sheet = make(std::nullopt, &store);
    show(sheet, QSize(680, 900));
    EXPECT_TRUE(sheet.detachButton()->isVisible());
    sheet.setPage(QStringLiteral("Setup"));
    sheet.handOver();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(store.headphonePageSnapshot, std::optional<std::string>("Setup"));
    auto& window = make(tools::ToolWindow::headphones, &store);
    EXPECT_EQ(window.page(), QStringLiteral("Listening"));
    show(window, QSize(740, 790));
    EXPECT_EQ(window.page(), QStringLiteral("Setup"));
    EXPECT_FALSE(store.headphonePageSnapshot.has_value());
    // In the window the page area follows the window: no fixed height.
    EXPECT_EQ(window.pageArea()->maximumHeight(), QWIDGETSIZE_MAX);
    // A sheet opened later starts on Listening again.
    EXPECT_EQ(make(std::nullopt, &store).page(), QStringLiteral("Listening"));
}

TEST_F(HeadphonePanelTest, ASnapshotThatNamesNoPageIsIgnoredAndKept) {
    tools::ToolWindowStore store(*model);
    store.headphonePageSnapshot = "Foo";
    auto& window = make(tools::ToolWindow::headphones, &store);
    show(window, QSize(740, 790));
    EXPECT_EQ(window.page(), QStringLiteral("Listening"));
    EXPECT_EQ(store.headphonePageSnapshot, std::optional<std::string>("Foo"));
    // The sheet never takes a snapshot.
    store.headphonePageSnapshot = "Levels";
    auto& sheet = make(std::nullopt, &store);
    show(sheet, QSize(680, 900));
    EXPECT_EQ(sheet.page(), QStringLiteral("Listening"));
    EXPECT_EQ(store.headphonePageSnapshot, std::optional<std::string>("Levels"));
}

TEST_F(HeadphonePanelTest, AnImportErrorHidesTheEngineErrorUntilTheNextImportClearsIt) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    EXPECT_FALSE(panel.warningLabel()->isVisible());
    engine().setConfigurationError(std::string("The measured studio response is missing or damaged."));
    EXPECT_EQ(panel.warningLabel()->text(), QStringLiteral("The measured studio response is missing or damaged."));
    importThrough(panel, writeRoom("Stereo.wav", 2, 100));
    EXPECT_EQ(panel.warningLabel()->text(), QString::fromUtf8(HeadphoneRoomLibrary::ImportError::description(
                                                HeadphoneRoomLibrary::ImportError::Kind::format)));
    // A new import (cancelled here) clears the import's text first: the engine's shows again.
    panel.importRoom();
    EXPECT_FALSE(panel.importError().has_value());
    EXPECT_EQ(panel.warningLabel()->text(), QStringLiteral("The measured studio response is missing or damaged."));
    ASSERT_FALSE(panelMessages.empty());
    EXPECT_EQ(panelMessages.front(), QString::fromLatin1(ROOM_IMPORT_MESSAGE));
}

// ---- Monitoring chip ----

TEST_F(HeadphonePanelTest, TheChipSwitchesMonitoringAndTheSettingsStayEditableWhileBypassed) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    EXPECT_FALSE(engine().enabled());
    EXPECT_EQ(panel.bypassChip()->text(), QStringLiteral("Monitoring \u00B7 Bypassed"));
    panel.roomChip("car")->click();
    EXPECT_EQ(engine().room().id, "car");
    panel.bypassChip()->click();
    EXPECT_TRUE(engine().enabled());
    EXPECT_TRUE(panel.bypassChip()->processorEnabled());
}

// ---- Room section ----

TEST_F(HeadphonePanelTest, AFreshWindowShowsSevenChipsWithOffSelected) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    std::vector<std::string> ids;
    for (RoomChip* chip : panel.roomChips()) ids.push_back(chip->room().id);
    EXPECT_EQ(ids, (std::vector<std::string>{"off", "iosr_studio", "dead", "nearfield", "midfield", "car", "club"}));
    RoomChip* off = panel.roomChip("off");
    EXPECT_TRUE(off->selected());
    EXPECT_EQ(off->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(off->accessibleName(), QStringLiteral("Off, Bypass"));
    EXPECT_EQ(off->accessibleValue(), QStringLiteral("Selected"));
    EXPECT_EQ(panel.roomChip("midfield")->accessibleName(), QStringLiteral("Living room, Modelled"));
    EXPECT_EQ(panel.roomChip("midfield")->symbol(), QStringLiteral("circle"));
    // Four to a row: the fifth chip starts the second row.
    EXPECT_EQ(panel.roomChips()[4]->y(), panel.roomChips()[3]->y() + panel.roomChips()[3]->height() + 8);
    EXPECT_FALSE(panel.importedRow()->isVisible());
    EXPECT_EQ(panel.roomDescriptionLabel()->text(), QStringLiteral("No room. Headphones as they are."));
    EXPECT_FALSE(panel.originRow()->isVisible());
    // The measured studio is not installed: its chip says so and cannot be chosen.
    RoomChip* measured = panel.roomChip("iosr_studio");
    EXPECT_FALSE(measured->isEnabled());
    EXPECT_EQ(measured->disabledReason(), std::optional<QString>(MEASURED_ROOM_NOT_INSTALLED));
    panel.chooseRoom(roomNamed("iosr_studio"));
    EXPECT_EQ(engine().room().id, "off");
}

TEST_F(HeadphonePanelTest, AModelledRoomNamesItsOriginByThePresentation) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    panel.roomChip("midfield")->click();
    EXPECT_TRUE(panel.roomChip("midfield")->selected());
    EXPECT_FALSE(panel.roomChip("off")->selected());
    EXPECT_EQ(panel.roomDescriptionLabel()->text().toStdString(), roomNamed("midfield").blurb);
    EXPECT_TRUE(panel.originRow()->isVisible());
    EXPECT_EQ(panel.originLabel()->text(), QStringLiteral("Modeled room \u00B7 bundled response"));
    engine().setSpeakerSetup(HeadphoneSpeakerSetup::wide);
    EXPECT_EQ(panel.originLabel()->text(), QStringLiteral("Modeled room \u00B7 custom presentation"));
    engine().setSpeakerSetup(HeadphoneSpeakerSetup::reference);
    engine().setRoomCharacter(HeadphoneRoomCharacter::ambient);
    EXPECT_EQ(panel.originLabel()->text(), QStringLiteral("Modeled room \u00B7 custom presentation"));
    // The club's origin sentence says what our late field is.
    EXPECT_TRUE(QString::fromStdString(roomNamed("club").blurb).endsWith("Offline-baked with modelled late field."));
}

// Shipped data missing from the program's folder is said on the origin line: without the
// head-related table every modelled room, without its file the reference presentation of a room.
TEST_F(HeadphonePanelTest, AModelledRoomSaysWhichOfItsShippedDataIsMissing) {
    const QString bundled = QStringLiteral("Modeled room \u00B7 bundled response");
    const QString custom = QStringLiteral("Modeled room \u00B7 custom presentation");
    const QString noHead = QStringLiteral("Modeled room \u00B7 head responses not installed");
    const QString noFile = QStringLiteral("Modeled room \u00B7 bundled response not installed");
    const std::vector<std::tuple<bool, bool, HeadphoneSpeakerSetup, QString, QString>> cases = {
        {true, true, HeadphoneSpeakerSetup::reference, bundled, bundled},
        {true, false, HeadphoneSpeakerSetup::reference, noFile, bundled},
        {true, false, HeadphoneSpeakerSetup::wide, custom, custom},
        {false, true, HeadphoneSpeakerSetup::reference, noHead, noHead},
        {false, true, HeadphoneSpeakerSetup::wide, noHead, noHead},
    };
    for (const auto& [head, file, speaker, nearfield, midfield] : cases) {
        const bool nearfieldFile = file;
        auto& panel = make(std::nullopt, nullptr,
                           {head, [nearfieldFile](const std::string& id) { return id != "nearfield" || nearfieldFile; }});
        show(panel, QSize(680, 900));
        engine().setSpeakerSetup(speaker);
        panel.roomChip("nearfield")->click();
        EXPECT_EQ(panel.originLabel()->text(), nearfield) << head << file;
        panel.roomChip("midfield")->click();
        EXPECT_EQ(panel.originLabel()->text(), midfield) << head << file;
        panel.roomChip("off")->click();
        EXPECT_FALSE(panel.originRow()->isVisible());
        engine().setSpeakerSetup(HeadphoneSpeakerSetup::reference);
        panel.hide();
    }
}

// At the window's minimum width every text of the panel shows whole: the level section's
// method pills ("Playing music", "Estimate") among them.
TEST_F(HeadphonePanelTest, EveryTextFitsAtTheWindowsMinimumWidth) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    for (const char* page : {PAGE_LISTENING, PAGE_SETUP, PAGE_LEVELS}) {
        panel.setPage(QString::fromLatin1(page));
        scheduler().advanceMs(1000);
        QCoreApplication::processEvents();
        EXPECT_EQ(testing::textsThatDoNotFit(panel), std::vector<std::string>{}) << page;
    }
}

TEST_F(HeadphonePanelTest, AResponseOfTheLongestLengthImportsAndIsUsedAtOnce) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    panel.roomChip("car")->click();
    answers.push_back(writeRoom("My Studio.wav", 4, 32768));
    panel.importRoom();
    // While it runs: the button says so and the remove submenu is closed.
    EXPECT_TRUE(panel.importingRoom());
    EXPECT_EQ(panel.importButton()->text(), QStringLiteral("Importing\u2026"));
    EXPECT_FALSE(panel.importButton()->isEnabled());
    runner->finishAll();
    EXPECT_FALSE(panel.importingRoom());
    EXPECT_FALSE(panel.importError().has_value());
    ASSERT_TRUE(engine().importedRoom().has_value());
    EXPECT_EQ(engine().importedRoom()->name, "My Studio");
    EXPECT_EQ(engine().room().id, "car");  // the built-in room waits underneath
    ASSERT_EQ(panel.roomAssets().size(), 1u);
    for (RoomChip* chip : panel.roomChips()) EXPECT_FALSE(chip->selected()) << chip->room().id;
    EXPECT_TRUE(panel.importedRow()->isVisible());
    EXPECT_EQ(static_cast<QAbstractButton*>(panel.importedMenuButton())->text(), QStringLiteral("My Studio"));
    // 32768 / 48000 s = 682.67 ms.
    EXPECT_EQ(panel.importedLength()->text(), QStringLiteral("Imported \u00B7 683 ms"));
    EXPECT_EQ(panel.roomDescriptionLabel()->text(),
              QStringLiteral("Your four-path response. Speaker placement and room balance are captured in the file."));
    EXPECT_FALSE(panel.originRow()->isVisible());
    // Choosing a chip drops the response from use; it stays stored.
    panel.roomChip("club")->click();
    EXPECT_FALSE(engine().importedRoom().has_value());
    EXPECT_EQ(panel.roomAssets().size(), 1u);
    EXPECT_EQ(static_cast<QAbstractButton*>(panel.importedMenuButton())->text(), QStringLiteral("Your room responses"));
    panel.chooseImportedRoom(panel.roomAssets().front());
    EXPECT_TRUE(engine().importedRoom().has_value());
}

// The panel's library folder is where the engine reads the room it hands over, imported or chosen.
TEST_F(HeadphonePanelTest, TheEngineReadsAnImportedRoomFromThePanelsLibrary) {
    auto& panel = make();
    const std::string folder = dir.filePath("rooms").toStdString();
    engine().setImportedRoomDirectory("/elsewhere");
    importThrough(panel, writeRoom("Booth.wav", 4, 480));
    ASSERT_TRUE(engine().importedRoom().has_value());
    EXPECT_EQ(engine().snapshot().importedRoomDirectory, folder);
    engine().setImportedRoom(std::nullopt);
    engine().setImportedRoomDirectory("/elsewhere");
    panel.chooseImportedRoom(panel.roomAssets().front());
    EXPECT_EQ(engine().snapshot().importedRoomDirectory, folder);
}

TEST_F(HeadphonePanelTest, ImportsThatBreakALawFailWithTheLibrarysTextAndChangeNothing) {
    using Kind = HeadphoneRoomLibrary::ImportError::Kind;
    auto& panel = make();
    show(panel, QSize(680, 900));
    const struct {
        std::string file;
        int channels;
        long frames;
        int rate;
        bool silentLL;
        Kind kind;
    } cases[] = {
        {"Long.wav", 4, 32769, 48000, false, Kind::length},    // one frame past the limit at 48 kHz
        {"Long96.wav", 4, 65537, 96000, false, Kind::length},  // and at 96 kHz
        {"Stereo.wav", 2, 100, 48000, false, Kind::format},
        {"Slow.wav", 4, 100, 7999, false, Kind::format},
        {"Empty.wav", 4, 100, 48000, true, Kind::signal},
    };
    for (const auto& c : cases) {
        importThrough(panel, writeRoom(c.file, c.channels, c.frames, c.rate, c.silentLL));
        EXPECT_EQ(panel.importError(), std::optional<QString>(HeadphoneRoomLibrary::ImportError::description(c.kind)))
            << c.file;
        EXPECT_EQ(panel.warningLabel()->text(), *panel.importError()) << c.file;
        EXPECT_TRUE(panel.roomAssets().empty()) << c.file;
        EXPECT_FALSE(engine().importedRoom().has_value()) << c.file;
    }
    // The limit itself at 96 kHz imports.
    importThrough(panel, writeRoom("Edge96.wav", 4, 65536, 96000));
    EXPECT_FALSE(panel.importError().has_value());
    EXPECT_EQ(panel.roomAssets().size(), 1u);
}

TEST_F(HeadphonePanelTest, AFullLibraryRefusesBeforeReadingAndRemovingTheRoomInUseRestoresTheChip) {
    // Sixteen stored responses, imported straight into the library the window reads.
    const std::string one = writeRoom("One.wav", 4, 1);
    HeadphoneRoomLibrary library(*prefs, dir.filePath("rooms").toStdString());
    for (int i = 0; i < HeadphoneRoomLibrary::MAX_ROOMS; ++i) library.importWAV(one);
    auto& panel = make();
    show(panel, QSize(680, 900));
    ASSERT_EQ(panel.roomAssets().size(), 16u);
    // The file named does not even exist: the library is full before it is read.
    importThrough(panel, dir.filePath("missing.wav").toStdString());
    EXPECT_EQ(panel.importError(), std::optional<QString>(HeadphoneRoomLibrary::ImportError::description(
                                       HeadphoneRoomLibrary::ImportError::Kind::libraryFull)));
    panel.roomChip("nearfield")->click();
    panel.chooseImportedRoom(panel.roomAssets()[3]);
    EXPECT_FALSE(panel.roomChip("nearfield")->selected());
    // The menu: one entry per response, a divider, then the remove submenu.
    std::unique_ptr<QMenu> menu(panel.buildImportedMenu());
    ASSERT_EQ(menu->actions().size(), 18);
    EXPECT_TRUE(menu->actions()[16]->isSeparator());
    EXPECT_EQ(menu->actions()[17]->text(), QStringLiteral("Remove imported response"));
    const std::string inUse = panel.roomAssets()[3].id;
    panel.removeImportedRoom(inUse);
    EXPECT_FALSE(engine().importedRoom().has_value());
    EXPECT_TRUE(panel.roomChip("nearfield")->selected());
    EXPECT_EQ(panel.roomAssets().size(), 15u);
    for (const auto& asset : panel.roomAssets()) EXPECT_NE(asset.id, inUse);
}

// ---- Speaker presentation and listening controls ----

TEST_F(HeadphonePanelTest, WithNoRoomThePresentationIsDimmedAndCrossfeedIsYours) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    EXPECT_DOUBLE_EQ(panel.speakerSectionOpacity(), 0.45);
    EXPECT_FALSE(panel.speakerSection()->isEnabled());
    EXPECT_EQ(kit::TipModifier::of(panel.speakerSection())->text(),
              QStringLiteral("Select a room to adjust its speaker presentation."));
    EXPECT_TRUE(panel.pickersBox()->isVisible());
    EXPECT_EQ(panel.roomKnob()->display(), QStringLiteral("Off"));
    EXPECT_FALSE(panel.roomKnob()->isEnabled());
    EXPECT_TRUE(panel.crossfeedKnob()->isEnabled());
    EXPECT_EQ(panel.crossfeedKnob()->display(), QStringLiteral("35%"));
    // No profile: EQ is off with the reason on its share of the row, its percentage still shown.
    EXPECT_FALSE(panel.eqKnob()->isEnabled());
    EXPECT_EQ(panel.eqKnob()->display(), QStringLiteral("100%"));
    EXPECT_EQ(kit::TipModifier::of(panel.eqKnob()->parentWidget())->text(),
              QStringLiteral("Pick a headphone profile to enable EQ amount."));
    // The resets: crossfeed 35 %, room and EQ 100 %, trim 0 dB.
    EXPECT_EQ(panel.crossfeedKnob()->resetValue(), std::optional<double>(0.35));
    EXPECT_EQ(panel.roomKnob()->resetValue(), std::optional<double>(1.0));
    EXPECT_EQ(panel.trimKnob()->resetValue(), std::optional<double>(0.5));
}

TEST_F(HeadphonePanelTest, AModelledRoomTakesOverCrossfeedAndAnImportedOneIsCaptured) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    engine().setCrossfeed(0.2);
    panel.roomChip("dead")->click();
    EXPECT_DOUBLE_EQ(panel.speakerSectionOpacity(), 1.0);
    EXPECT_TRUE(panel.speakerSection()->isEnabled());
    EXPECT_TRUE(panel.roomKnob()->isEnabled());
    EXPECT_EQ(panel.roomKnob()->display(), QStringLiteral("100%"));
    EXPECT_EQ(panel.crossfeedKnob()->display(), QStringLiteral("Room"));
    EXPECT_FALSE(panel.crossfeedKnob()->isEnabled());
    EXPECT_DOUBLE_EQ(engine().crossfeed(), 0.2);  // kept while disabled
    panel.speakerPicker()->pill(2)->click();
    EXPECT_EQ(engine().speakerSetup(), HeadphoneSpeakerSetup::wide);
    importThrough(panel, writeRoom("Captured.wav", 4, 480));
    EXPECT_TRUE(panel.capturedBox()->isVisible());
    EXPECT_FALSE(panel.pickersBox()->isVisible());
    bool detail = false;
    for (auto* label : panel.capturedBox()->findChildren<kit::TextLabel*>()) {
        detail = detail || label->text() == QStringLiteral("Speaker placement and room balance come from your response.");
    }
    EXPECT_TRUE(detail);
    EXPECT_EQ(kit::TipModifier::of(panel.speakerSection())->text(),
              QStringLiteral("The recording keeps its captured speaker and room presentation."));
}

TEST_F(HeadphonePanelTest, TrimSubwooferAndTheTuningResetReadAndWriteTheEngine) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    const struct {
        double db;
        const char* text;
        double position;
    } trims[] = {{-24, "-24.0 dB", 0.0}, {0, "+0.0 dB", 0.5}, {24, "+24.0 dB", 1.0}, {-6.3, "-6.3 dB", 0.36875}};
    for (const auto& t : trims) {
        engine().setTrimDB(t.db);
        EXPECT_EQ(panel.trimKnob()->display(), QString::fromLatin1(t.text)) << t.db;
        EXPECT_NEAR(panel.trimKnob()->value(), t.position, 1e-4) << t.db;
    }
    // Moving the knob writes decibels: three quarters of the way is +12 dB.
    Q_EMIT panel.trimKnob()->valueEdited(0.75);
    EXPECT_DOUBLE_EQ(engine().trimDB(), 12.0);

    EXPECT_EQ(panel.subwooferReadout()->text(), QStringLiteral("Off"));
    EXPECT_EQ(panel.subwooferReadout()->color(), kit::Theme::textSecondary);
    // Steps of 0.1 dB over 0…6: 0.4167 of the track is 2.5 dB.
    Q_EMIT panel.subwooferSlider()->valueEdited(2.5 / 6.0 + 0.001);
    EXPECT_DOUBLE_EQ(engine().calibration().subwooferBoostDB, 2.5);
    EXPECT_EQ(panel.subwooferReadout()->text(), QStringLiteral("+2.5 dB"));
    EXPECT_EQ(subwooferAccessibleValue(2.5), QStringLiteral("+2.5 decibels"));
    EXPECT_EQ(subwooferAccessibleValue(0), QStringLiteral("Off"));

    HeadphoneCalibration tuned;
    tuned.lowHz = 80;
    tuned.highHz = 12000;
    tuned.maximumBoostDB = 3;
    tuned.bassDB = 2;
    tuned.trebleDB = -1.5;
    tuned.subwooferBoostDB = 3;
    engine().setCalibration(tuned);
    panel.resetTuningButton()->click();
    const HeadphoneCalibration reset = engine().calibration();
    EXPECT_EQ(reset.lowHz, 20);
    EXPECT_EQ(reset.highHz, 20000);
    EXPECT_EQ(reset.maximumBoostDB, 6);
    EXPECT_EQ(reset.bassDB, 0);
    EXPECT_EQ(reset.trebleDB, 0);
    EXPECT_EQ(reset.subwooferBoostDB, 3);
}

// ---- Listening space ----

TEST(ListeningSpaceWords, TitleDetailAndStatusFollowTheSetup) {
    ListeningSpaceInputs direct;
    direct.crossfeed = 0;
    direct.enabled = true;
    EXPECT_EQ(direct.title(), QStringLiteral("Direct headphones"));
    EXPECT_EQ(direct.detail(), QStringLiteral("Dry stereo listening"));
    EXPECT_EQ(direct.accessibleValue(), QStringLiteral("Direct headphones. Dry stereo listening. Ready."));
    ListeningSpaceInputs crossfeed = direct;
    crossfeed.crossfeed = 0.35;
    EXPECT_EQ(crossfeed.detail(), QStringLiteral("Crossfeed \u00B7 35%"));
    ListeningSpaceInputs living = direct;
    living.roomID = "midfield";
    living.roomName = "Living room";
    living.roomMix = 1;
    EXPECT_EQ(living.title(), QStringLiteral("Living room"));
    EXPECT_EQ(living.detail(), QStringLiteral("Room blend \u00B7 100%"));
    ListeningSpaceInputs imported = living;
    imported.importedName = "My Room";
    EXPECT_EQ(imported.title(), QStringLiteral("My Room"));
    // The first status that holds.
    ListeningSpaceInputs s = direct;
    s.playing = true;
    EXPECT_EQ(s.status(), QStringLiteral("Listening"));
    s.reconfiguring = true;
    EXPECT_EQ(s.status(), QStringLiteral("Preparing"));
    s.enabled = false;
    EXPECT_EQ(s.status(), QStringLiteral("Bypassed"));
}

TEST(ListeningSpaceDrawing, TheSpreadFollowsTheRoomsAngleAndSetupWithinItsClamp) {
    using Setup = HeadphoneSpeakerSetup;
    // Spread = (angle + offset) / 125, kept within 0.17 … 0.34; measured rooms keep their angle.
    const struct {
        const char* id;
        Setup setup;
        double spread;
    } cases[] = {
        {"dead", Setup::close, 0.208},     {"dead", Setup::reference, 0.24},    {"nearfield", Setup::wide, 0.304},
        {"midfield", Setup::close, 0.192}, {"midfield", Setup::reference, 0.224}, {"midfield", Setup::wide, 0.288},
        {"car", Setup::close, 0.288},      {"car", Setup::reference, 0.32},     {"car", Setup::wide, 0.34},
        {"club", Setup::wide, 0.32},       {"iosr_studio", Setup::close, 0.24}, {"iosr_studio", Setup::wide, 0.24},
    };
    for (const auto& c : cases) {
        const RoomModel& room = roomNamed(c.id);
        ListeningSpaceInputs in;
        in.roomID = room.id;
        in.roomName = room.name;
        in.roomSpeakerAngle = room.speakerAngle;
        in.roomMeasured = room.isMeasured();
        in.speakerSetup = c.setup;
        in.enabled = true;
        in.roomMix = 1;
        const ListeningSpaceDrawing frame = ListeningSpaceDrawing::make(in, false, 0);
        EXPECT_NEAR(frame.spread(), c.spread, 1e-12) << c.id << " " << int(c.setup);
        EXPECT_TRUE(frame.cabinets());
        EXPECT_DOUBLE_EQ(frame.heightFraction(), 0.2);
    }
}

TEST(ListeningSpaceDrawing, RingsPathsAndSpeakersByRoomAndBlend) {
    const QSizeF size(400, 94);
    ListeningSpaceInputs direct;
    direct.crossfeed = 0;
    direct.enabled = true;
    ListeningSpaceDrawing frame = ListeningSpaceDrawing::make(direct, false, 0);
    EXPECT_EQ(frame.ringCount(), 1);
    EXPECT_FALSE(frame.farPaths());
    EXPECT_FALSE(frame.cabinets());
    EXPECT_NEAR(frame.speaker(size, true).x(), 0.18 * 400, 1e-9);
    EXPECT_NEAR(frame.speaker(size, false).x(), 0.82 * 400, 1e-9);
    EXPECT_NEAR(frame.speaker(size, true).y(), 0.38 * 94, 1e-9);
    EXPECT_NEAR(frame.ringOpacity(), 0.12, 1e-12);

    ListeningSpaceInputs crossfeed = direct;
    crossfeed.crossfeed = 0.35;
    frame = ListeningSpaceDrawing::make(crossfeed, false, 0);
    EXPECT_TRUE(frame.farPaths());
    EXPECT_NEAR(frame.farPathOpacity(), 0.06 + 0.16 * 0.35, 1e-12);  // 0.116

    ListeningSpaceInputs living = direct;
    living.roomID = "midfield";
    living.roomSpeakerAngle = 28;
    living.roomMix = 1;
    frame = ListeningSpaceDrawing::make(living, false, 0);
    EXPECT_EQ(frame.ringCount(), 3);
    EXPECT_NEAR(frame.ringOpacity(), 0.15, 1e-12);
    EXPECT_NEAR(frame.farPathOpacity(), 0.22, 1e-12);
    EXPECT_NEAR(ListeningSpaceDrawing::ringSizes()[1].width(), 135.3, 1e-9);
    EXPECT_NEAR(ListeningSpaceDrawing::ringSizes()[2].height(), 61.6, 1e-9);
    // Room amount 0: the no-room layout, the dashed paths following crossfeed.
    living.roomMix = 0;
    living.crossfeed = 0;
    frame = ListeningSpaceDrawing::make(living, false, 0);
    EXPECT_EQ(frame.ringCount(), 1);
    EXPECT_DOUBLE_EQ(frame.spread(), 0.32);
    EXPECT_FALSE(frame.farPaths());
    // Just above the 0.001 threshold the room layout returns.
    living.roomMix = 0.0011;
    EXPECT_EQ(ListeningSpaceDrawing::make(living, false, 0).ringCount(), 3);
    living.roomMix = 0.001;
    EXPECT_EQ(ListeningSpaceDrawing::make(living, false, 0).ringCount(), 1);

    ListeningSpaceInputs imported = direct;
    imported.importedName = "Mine";
    imported.roomMix = 0.5;
    frame = ListeningSpaceDrawing::make(imported, false, 0);
    EXPECT_EQ(frame.ringCount(), 3);
    EXPECT_FALSE(frame.cabinets());
    EXPECT_DOUBLE_EQ(frame.spread(), 0.32);
    EXPECT_DOUBLE_EQ(frame.heightFraction(), 0.2);

    // Bypassed: every speaker colour at 0.45 of itself.
    ListeningSpaceInputs bypassed = crossfeed;
    bypassed.enabled = false;
    frame = ListeningSpaceDrawing::make(bypassed, false, 0);
    EXPECT_NEAR(frame.ringOpacity(), 0.45 * 0.12, 1e-12);
    EXPECT_NEAR(frame.farPathOpacity(), 0.45 * 0.116, 1e-12);
}

TEST(ListeningSpaceDrawing, PulsesRideTheDirectPathHalfATripApartOnAThreeSecondCycle) {
    const QSizeF size(400, 100);
    ListeningSpaceInputs in;
    in.enabled = true;
    // At rest the phase is 0.35 and no pulse moves.
    EXPECT_DOUBLE_EQ(ListeningSpaceDrawing::make(in, false, 7.0).phase, 0.35);
    const ListeningSpaceDrawing frame = ListeningSpaceDrawing::make(in, true, 301.5);  // 1.5 s into a cycle
    EXPECT_NEAR(frame.phase, 0.5, 1e-9);
    // t = 0.5 on the curve from S = (72, 38) through C = (72, 70) to E = (182, 68): the midpoint
    // 0.25 S + 0.5 C + 0.25 E; the second pulse is at t = 0 (the speaker).
    EXPECT_NEAR(frame.pulse(size, true, 0).x(), 0.25 * 72 + 0.5 * 72 + 0.25 * 182, 1e-9);
    EXPECT_NEAR(frame.pulse(size, true, 0).y(), 0.25 * 38 + 0.5 * 70 + 0.25 * 68, 1e-9);
    EXPECT_NEAR(frame.pulse(size, true, 1).x(), 72, 1e-9);
}

// A frame of the schedule changes only around the pulses: a drawing repainted only there (the
// parts that cannot reach that area left out), over the previous frame, holds the same pixels as
// the new frame drawn whole, through a whole cycle, with a modelled room's cabinets and with
// no room at all. Any other change asks for the whole drawing; a frame like the last, for nothing.
TEST(ListeningSpaceDrawing, AFrameThatMovesOnlyThePulsesChangesOnlyAroundThem) {
    const QSize size(400, 94);
    const QColor card(30, 28, 40);
    const auto drawn = [&](const ListeningSpaceDrawing& frame) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(card);
        QPainter painter(&image);
        frame.draw(painter, QSizeF(size));
        return image;
    };
    ListeningSpaceInputs room;
    room.enabled = true;
    room.roomID = "car";
    room.roomName = "Car";
    room.roomSpeakerAngle = 30.0;
    ListeningSpaceInputs direct;
    direct.enabled = true;
    for (const ListeningSpaceInputs& in : {room, direct}) {
        SCOPED_TRACE(in.roomID);
        for (int step = 0; step < 90; step += 3) {  // a frame every tenth of a second over a cycle
            const double t = 1.0 + step / 30.0;
            const ListeningSpaceDrawing before = ListeningSpaceDrawing::make(in, true, t);
            const ListeningSpaceDrawing after = ListeningSpaceDrawing::make(in, true, t + 1.0 / 30.0);
            const std::optional<QRegion> changed = after.pulseChange(before, QSizeF(size));
            ASSERT_TRUE(changed.has_value());
            // Eight discs of 9 points, each within 10 x 10 pixels.
            qint64 area = 0;
            for (const QRect& rect : *changed) area += qint64(rect.width()) * rect.height();
            ASSERT_GT(area, 0);
            ASSERT_LE(area, 8 * 10 * 10);
            QImage partly = drawn(before);
            {
                QPainter painter(&partly);
                painter.setClipRegion(*changed);
                painter.fillRect(QRect(QPoint(0, 0), size), card);
                after.draw(painter, QSizeF(size), *changed);
            }
            ASSERT_EQ(partly, drawn(after)) << "step " << step;
        }
    }

    const ListeningSpaceDrawing before = ListeningSpaceDrawing::make(room, true, 1.0);
    ListeningSpaceInputs bypassed = room;
    bypassed.enabled = false;
    EXPECT_FALSE(ListeningSpaceDrawing::make(bypassed, true, 1.0).pulseChange(before, QSizeF(size)));
    ListeningSpaceInputs thinner = room;
    thinner.roomMix = 0.5;
    EXPECT_FALSE(ListeningSpaceDrawing::make(thinner, true, 1.0).pulseChange(before, QSizeF(size)));
    EXPECT_FALSE(ListeningSpaceDrawing::make(room, false, 1.0).pulseChange(before, QSizeF(size)));
    const std::optional<QRegion> same = ListeningSpaceDrawing::make(room, true, 1.0).pulseChange(before, QSizeF(size));
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->isEmpty());
}


// The view keeps the still parts as a picture drawn unclipped at its own origin and copies it to
// wherever it lies in its window, then draws the rest over it: that holds the same pixels as the
// whole frame drawn in place under a clip region as a widget's repaint has, at pixel ratios 1 and
// 2, at an odd place in the window, with the pulses near the speakers, mid-path and at the ears,
// with cabinets, dots, rings and far paths. (A single clip rectangle would blend antialiased
// edges a shade apart in Qt's raster engine; a region of several rectangles blends as no clip.)
TEST(ListeningSpaceDrawing, AKeptPictureOfTheStillPartsDrawsTheSameFrameAsTheWholeDrawing) {
    const QSize size(400, 94);
    const QSize window(size + QSize(60, 30));
    const QPoint at(37, 13);
    // The drawing's rectangle less one corner pixel: a region of several rectangles.
    const QRegion repainted = QRegion(QRect(at, size)) - QRegion(QRect(at, QSize(1, 1)));
    const QColor card(30, 28, 40);
    ListeningSpaceInputs room;
    room.enabled = true;
    room.roomID = "car";
    room.roomName = "Car";
    room.roomSpeakerAngle = 30.0;
    ListeningSpaceInputs direct;
    direct.enabled = true;
    ListeningSpaceInputs bypassed = direct;
    bypassed.enabled = false;
    bypassed.crossfeed = 0.6;
    const auto blank = [&](QSize logical, qreal ratio) {
        QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(card);
        return image;
    };
    for (const qreal ratio : {1.0, 2.0})
        for (const ListeningSpaceInputs& in : {room, direct, bypassed})
            for (const double t : {3.05, 4.45}) {  // pulses at the speakers and mid-path, then mid-path and at the ears
                SCOPED_TRACE(in.roomID + (in.enabled ? "" : " bypassed") + " ratio " + std::to_string(ratio) +
                             " t " + std::to_string(t));
                const ListeningSpaceDrawing frame = ListeningSpaceDrawing::make(in, true, t);
                QImage whole = blank(window, ratio);
                {
                    QPainter painter(&whole);
                    painter.setClipRegion(repainted);
                    painter.translate(at);
                    frame.draw(painter, QSizeF(size));
                }
                QImage still = blank(size, ratio);
                {
                    QPainter painter(&still);
                    frame.drawStill(painter, QSizeF(size), QRegion(QRect(QPoint(0, 0), size)));
                }
                QImage kept = blank(window, ratio);
                {
                    QPainter painter(&kept);
                    painter.setClipRegion(repainted);
                    painter.setCompositionMode(QPainter::CompositionMode_Source);
                    painter.drawImage(QPointF(at), still);
                    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                    painter.translate(at);
                    frame.drawOverStill(painter, QSizeF(size), QRegion(QRect(QPoint(0, 0), size)));
                }
                ASSERT_EQ(kept, whole);
            }
    // The still parts follow the settings, not the motion.
    const ListeningSpaceDrawing moving = ListeningSpaceDrawing::make(room, true, 3.6);
    EXPECT_TRUE(moving.sameStill(ListeningSpaceDrawing::make(room, false, 0)));
    ListeningSpaceInputs thinner = room;
    thinner.roomMix = 0.5;
    EXPECT_FALSE(moving.sameStill(ListeningSpaceDrawing::make(thinner, true, 3.6)));
    EXPECT_FALSE(moving.sameStill(ListeningSpaceDrawing::make(bypassed, true, 3.6)));
}

// The drawing paints opaquely over its card and draws its still parts once per look: a repaint
// with nothing changed copies the kept picture, a setting or the colour scheme draws it again
// (a picture kept across a scheme change would show the old scheme's card).
TEST_F(HeadphonePanelTest, TheDrawingKeepsItsPictureUntilASettingOrTheSchemeChanges) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    HeadphoneListeningVisual* card = panel.listeningVisual();
    QWidget* view = card->drawingView();
    EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    const auto ground = [&] { return view->grab().toImage().pixelColor(1, 1); };  // clear of every mark
    forceScheme(kit::ColorScheme::dark);
    EXPECT_LT(ground().lightness(), 60);
    const int drawn = card->stillDraws();
    EXPECT_GE(drawn, 1);
    view->grab();
    EXPECT_EQ(card->stillDraws(), drawn);
    engine().setCrossfeed(0.6);
    settle();
    view->grab();
    EXPECT_EQ(card->stillDraws(), drawn + 1);
    forceScheme(kit::ColorScheme::light);
    EXPECT_GT(ground().lightness(), 200);
    EXPECT_EQ(card->stillDraws(), drawn + 2);
}

// The pulses ride the display clock on the views' beat: every second tick of a 60 Hz clock moves
// them to the phase of that instant, the ticks between leave them; paused, the card leaves the
// clock and its ticks move nothing.
TEST_F(HeadphonePanelTest, ThePulsesStepOnTheDisplayClocksBeatWhileMonitoredPlaybackRuns) {
    loadSong(1);
    auto clock = std::make_shared<FakeDisplayClock>();
    displayClock = clock;
    double seconds = 10.0;
    now = [&seconds] { return seconds; };
    auto& panel = make();
    show(panel, QSize(680, 900));
    HeadphoneListeningVisual* card = panel.listeningVisual();
    engine().setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !engine().reconfiguring(); }, 10000));
    model->realtimePlayer().play();
    settle();
    ASSERT_TRUE(card->animating());
    EXPECT_TRUE(card->scheduled());
    // The phase of a 3-second trip at `at` seconds.
    const auto phaseAt = [](double at) { return std::fmod(at, 3.0) / 3.0; };
    double drawnAt = seconds;
    for (int tick = 1; tick <= 6; ++tick) {
        seconds = 10.0 + tick / 60.0;
        clock->tick(tick / 60.0);
        if (tick % 2 == 0) drawnAt = seconds;
        EXPECT_NEAR(card->drawing().phase, phaseAt(drawnAt), 1e-9) << "tick " << tick;
    }
    model->realtimePlayer().pause();
    settle();
    EXPECT_FALSE(card->animating());
    EXPECT_FALSE(card->scheduled());
    const int frames = card->frameCount();
    for (int tick = 7; tick <= 10; ++tick) clock->tick(tick / 60.0);
    EXPECT_EQ(card->frameCount(), frames);
    EXPECT_DOUBLE_EQ(card->drawing().phase, LISTENING_REST_PHASE);
}

TEST_F(HeadphonePanelTest, TheCardNamesTheSetupAndMovesOnlyWhileMonitoredPlaybackRuns) {
    auto& panel = make();
    show(panel, QSize(680, 900));
    HeadphoneListeningVisual* card = panel.listeningVisual();
    EXPECT_EQ(card->title(), QStringLiteral("Direct headphones"));
    EXPECT_EQ(card->detail(), QStringLiteral("Crossfeed \u00B7 35%"));
    EXPECT_EQ(card->status(), QStringLiteral("Bypassed"));
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Listening space illustration"));
    EXPECT_FALSE(card->scheduled());
    panel.roomChip("car")->click();
    EXPECT_EQ(card->title(), QStringLiteral("Car"));
    EXPECT_EQ(card->detail(), QStringLiteral("Room blend \u00B7 100%"));
    engine().setSpeakerSetup(HeadphoneSpeakerSetup::wide);
    EXPECT_DOUBLE_EQ(card->drawing().spread(), 0.34);
    // Enabled but stopped: no schedule (nothing moves).
    engine().setEnabled(true);
    EXPECT_FALSE(card->animating());
    EXPECT_FALSE(card->scheduled());
}

}  // namespace headphone_reference_panel_test
}  // namespace velmar::ui::headphones

namespace velmar::ui::main {
namespace headphone_pill_test {

class HeadphonePillTest : public listening_fixture::ListeningViewTest {
protected:
    void TearDown() override {
        HeadphoneReferenceControl::setPanelFactory({});
        ListeningViewTest::TearDown();
    }
};

TEST_F(HeadphonePillTest, ThePillsSheetHoldsThePanelAndTheExportDimsIt) {
    int made = 0;
    HeadphoneReferenceControl::setPanelFactory([this, &made](document::AppModel& m, tools::ToolWindowStore* store,
                                                             std::function<void()> onClose, QWidget* parent) {
        ++made;
        headphones::HeadphonePanelOptions options;
        options.roomDirectory = dir.filePath("rooms").toStdString();
        return new headphones::HeadphoneReferencePanel(m.realtimePlayer(), *prefs, store, std::nullopt,
                                                       std::move(onClose), options, parent);
    });
    auto& host = keep(std::make_unique<QWidget>());
    auto* pill = new HeadphoneReferenceControl(HeadphoneReferenceControl::Presentation::compact, *model, nullptr, &host);
    show(host, QSize(300, 80));
    EXPECT_DOUBLE_EQ(pill->pillOpacity(), 1.0);
    pill->click();
    ASSERT_TRUE(pill->panelShown());
    EXPECT_EQ(made, 1);
    auto* panel = pill->panel()->findChild<headphones::HeadphoneReferencePanel*>();
    ASSERT_NE(panel, nullptr);
    // The panel's own close hides the sheet.
    panel->closeButton()->click();
    settle();
    EXPECT_FALSE(pill->panelShown());

    model->realtimePlayer().headphones().setEnabled(true);
    model->setIsExporting(true);
    EXPECT_FALSE(pill->isEnabled());
    EXPECT_DOUBLE_EQ(pill->pillOpacity(), HeadphoneReferenceControl::EXPORTING_OPACITY);
    EXPECT_EQ(kit::TipModifier::of(pill)->text(),
              QStringLiteral("Exporting. Headphone calibration is bypassed for the render, so the file on disk is the "
                             "uncoloured master."));
    model->setIsExporting(false);
    EXPECT_DOUBLE_EQ(pill->pillOpacity(), 1.0);
    // The compact pill sizes to its content with 7 points above and below.
    EXPECT_GT(pill->contentRect().height(), 14);
    EXPECT_LT(pill->contentRect().height(), 44);
}

}  // namespace headphone_pill_test
}  // namespace velmar::ui::main
