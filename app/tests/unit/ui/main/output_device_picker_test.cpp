// The output device picker over the live engine's output devices with a fake device provider:
// the menu with no devices, two devices of one name told apart by identity, a chosen device that
// is missing, choosing the current device again (stored and routed again), "System Default"
// removing the stored choice, and a long name cut at the tail inside 190 points.
#include "ui/main/output_device_picker.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "playback/engine/engine_output_devices.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace output_device_picker_test {

using playback::AudioOutputDevice;
using playback::OutputDeviceEntry;

class FakeDevices final : public playback::OutputDeviceProvider {
public:
    std::vector<OutputDeviceEntry> entries;
    int enumerations = 0;
    std::vector<OutputDeviceEntry> enumerate(bool) override {
        ++enumerations;
        return entries;
    }
    std::optional<uint32_t> defaultOutputDevice() override {
        return entries.empty() ? std::nullopt : std::optional<uint32_t>(entries.front().id);
    }
};

class OutputDevicePickerTest : public testing::ViewTest {
protected:
    void build(std::vector<OutputDeviceEntry> entries) {
        picker.reset();
        devices.reset();
        engine.reset();
        auto owned = std::make_unique<FakeDevices>();
        owned->entries = std::move(entries);
        fake = owned.get();
        playback::RealtimeEngineOptions options;
        options.backend = playback::AudioBackendKind::null;
        options.outputSampleRate = 48000.0;
        engine = std::make_unique<playback::RealtimeEngine>(options);
        devices = std::make_unique<playback::EngineOutputDevices>(*engine, std::move(owned), settings);
        devices->start(false);
        picker = std::make_unique<OutputDevicePicker>(*devices);
    }

    // The menu as (text, checked) pairs; a divider reads "—".
    std::vector<std::pair<std::string, bool>> menuItems() {
        std::unique_ptr<QMenu> menu(picker->buildMenu());
        std::vector<std::pair<std::string, bool>> items;
        for (QAction* action : menu->actions())
            items.emplace_back(action->isSeparator() ? "—" : action->text().toStdString(), action->isChecked());
        return items;
    }
    void choose(const std::string& text, int index = 0) {
        std::unique_ptr<QMenu> menu(picker->buildMenu());
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == text && index-- == 0) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no item " << text;
    }

    QTemporaryDir dir;
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    FakeDevices* fake = nullptr;
    std::unique_ptr<playback::RealtimeEngine> engine;
    std::unique_ptr<playback::EngineOutputDevices> devices;
    std::unique_ptr<OutputDevicePicker> picker;
};

TEST_F(OutputDevicePickerTest, TheCaptionNamesTheChosenListedDevice) {
    const std::vector<AudioOutputDevice> list{{3, "alsa/USB", "USB"}, {4, "alsa/USB#2", "USB"}, {5, "pulse/HDMI", "HDMI"}};
    EXPECT_EQ(currentOutputDeviceLabel(list, std::nullopt).toStdString(), "System Default");
    EXPECT_EQ(currentOutputDeviceLabel(list, std::string("pulse/HDMI")).toStdString(), "HDMI");
    EXPECT_EQ(currentOutputDeviceLabel(list, std::string("alsa/USB#2")).toStdString(), "USB");
    EXPECT_EQ(currentOutputDeviceLabel(list, std::string("alsa/Gone")).toStdString(), "System Default");
    EXPECT_EQ(currentOutputDeviceLabel({}, std::string("alsa/USB")).toStdString(), "System Default");
}

TEST_F(OutputDevicePickerTest, WithNoDevicesTheMenuHoldsOnlySystemDefaultAndTheDivider) {
    build({{0, "alsa/Mic", "Mic", 0}});  // recording only: not an output
    EXPECT_EQ(menuItems(), (std::vector<std::pair<std::string, bool>>{{"System Default", true}, {"—", false}}));
    EXPECT_EQ(picker->caption().toStdString(), "System Default");
    EXPECT_EQ(kit::TipModifier::of(picker.get())->text().toStdString(),
              "Choose which audio device Velmar plays through. Follows the system output by default; export is "
              "unaffected.");
}

TEST_F(OutputDevicePickerTest, TwoDevicesOfOneNameAreBothListedAndOnlyTheChosenOneIsChecked) {
    build({{0, "alsa/Speakers", "Speakers", 2}, {1, "alsa/USB Audio", "USB Audio", 2},
           {2, "alsa/USB Audio#2", "USB Audio", 2}});
    choose("USB Audio", 1);
    EXPECT_EQ(devices->selectedOutputUID(), std::optional<std::string>("alsa/USB Audio#2"));
    EXPECT_EQ(settings.value("outputDeviceUID").toString().toStdString(), "alsa/USB Audio#2");
    EXPECT_EQ(menuItems(), (std::vector<std::pair<std::string, bool>>{{"System Default", false},
                                                                       {"—", false},
                                                                       {"Speakers", false},
                                                                       {"USB Audio", false},
                                                                       {"USB Audio", true}}));
    EXPECT_EQ(picker->caption().toStdString(), "USB Audio");

    choose("System Default");
    EXPECT_FALSE(devices->selectedOutputUID().has_value());
    EXPECT_FALSE(settings.contains("outputDeviceUID"));
    EXPECT_EQ(menuItems().front(), std::make_pair(std::string("System Default"), true));
}

TEST_F(OutputDevicePickerTest, AChosenDeviceThatIsMissingShowsSystemDefaultWithNoCheck) {
    build({{0, "alsa/Speakers", "Speakers", 2}});
    // Chosen, but not in the list (gone before the engine noticed).
    devices->selectDevice(std::string("alsa/Dock"));
    EXPECT_EQ(picker->caption().toStdString(), "System Default");
    for (const auto& [text, checked] : menuItems()) EXPECT_FALSE(checked) << text;
}

TEST_F(OutputDevicePickerTest, ChoosingTheCurrentDeviceStoresItAndRoutesAgain) {
    build({{0, "alsa/Speakers", "Speakers", 2}, {1, "alsa/Headphones", "Headphones", 2}});
    choose("Headphones");
    const int before = fake->enumerations;
    settings.remove("outputDeviceUID");
    choose("Headphones");
    EXPECT_GT(fake->enumerations, before);  // the routing refreshed the list and applied again
    EXPECT_EQ(settings.value("outputDeviceUID").toString().toStdString(), "alsa/Headphones");
    EXPECT_TRUE(devices->hasRoutedExplicitly());
}

TEST_F(OutputDevicePickerTest, ALongNameIsCutAtTheTailWithin190) {
    const std::string name = "Studio Monitor " + std::string(285, 'x');
    ASSERT_EQ(name.size(), 300u);
    build({{0, "alsa/long", name, 2}});
    choose(name);
    show(*picker, picker->sizeHint());
    const QString drawn = picker->drawnCaption();
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("Studio Monitor")));
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026)));
    EXPECT_LE(picker->sizeHint().width() - 2 * picker->ringRoom(), 190);
    EXPECT_GT(picker->sizeHint().width() - 2 * picker->ringRoom(), 150);  // the room is used, not wasted

    // A short name keeps the capsule small.
    build({{0, "alsa/short", "USB", 2}});
    choose("USB");
    EXPECT_EQ(picker->drawnCaption().toStdString(), "USB");
    EXPECT_LT(picker->sizeHint().width() - 2 * picker->ringRoom(), 100);
}

}  // namespace output_device_picker_test
}  // namespace velmar::ui::main
