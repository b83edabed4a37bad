#pragma once
// The output device picker: a capsule naming where live playback goes ("System Default" or the
// chosen device's name, cut at the tail so the capsule stays within 190 points) that opens a menu
// of "System Default", a divider and every output device in the system's order, the chosen one
// checked by its identity (two devices of the same name are told apart). A choice goes to the
// live engine's output devices, which store it under "outputDeviceUID" and route playback;
// choosing the device already chosen routes again. The picker keeps no state: the list and the
// choice belong to EngineOutputDevices, and the picker follows its change signals. Exports never
// depend on it. Main thread only.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "playback/output/output_devices.h"
#include "ui/kit/buttons.h"

class QMenu;

namespace velmar::playback {
class EngineOutputDevices;
}

namespace velmar::ui::main {

// The name of the first listed device whose identity is `selectedUID`; "System Default" when none
// is chosen or the chosen one is not listed (it vanished and the engine has not noticed yet).
QString currentOutputDeviceLabel(const std::vector<playback::AudioOutputDevice>& devices,
                                 const std::optional<std::string>& selectedUID);

class OutputDevicePicker final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit OutputDevicePicker(playback::EngineOutputDevices& devices, QWidget* parent = nullptr);

    static constexpr double MAX_WIDTH = 190.0;
    static const QString SYSTEM_DEFAULT;  // "System Default"
    static const QString TIP;

    QString caption() const;
    // The caption as drawn in the capsule now (elided at the tail when it is too long).
    QString drawnCaption() const;
    // The menu as it opens now, owned by the caller: its actions choose when triggered.
    QMenu* buildMenu(QWidget* parent = nullptr);

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    void openMenu();
    void choose(const std::optional<std::string>& uid);
    double captionRoom() const;

    playback::EngineOutputDevices& devices_;
};

}  // namespace velmar::ui::main
