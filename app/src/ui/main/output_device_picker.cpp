#include "ui/main/output_device_picker.h"

#include <QAction>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "playback/engine/engine_output_devices.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

constexpr double OUTPUT_PICKER_PAD_X = 10.0;
constexpr double OUTPUT_PICKER_PAD_Y = 6.0;
constexpr double OUTPUT_PICKER_SPACING = 6.0;
constexpr double OUTPUT_PICKER_SPEAKER = 10.0;
constexpr double OUTPUT_PICKER_CHEVRON = 7.5;

QFont output_picker_font() { return kit::kitFont(10, QFont::DemiBold); }

}  // namespace

const QString OutputDevicePicker::SYSTEM_DEFAULT = QStringLiteral("System Default");
const QString OutputDevicePicker::TIP = QStringLiteral(
    "Choose which audio device Velmar plays through. Follows the system output by default; export is unaffected.");

QString currentOutputDeviceLabel(const std::vector<playback::AudioOutputDevice>& devices,
                                 const std::optional<std::string>& selectedUID) {
    if (selectedUID) {
        for (const playback::AudioOutputDevice& device : devices)
            if (device.uid == *selectedUID) return QString::fromStdString(device.name);
    }
    return OutputDevicePicker::SYSTEM_DEFAULT;
}

OutputDevicePicker::OutputDevicePicker(playback::EngineOutputDevices& devices, QWidget* parent)
    : KitButtonBase(parent), devices_(devices) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(QStringLiteral("Output device"));
    kit::tip(this, TIP);
    const auto changed = [this] {
        updateGeometry();
        update();
    };
    connect(&devices_, &playback::EngineOutputDevices::outputDevicesChanged, this, changed);
    connect(&devices_, &playback::EngineOutputDevices::selectedOutputUIDChanged, this, changed);
    connect(this, &QAbstractButton::clicked, this, &OutputDevicePicker::openMenu);
}

QString OutputDevicePicker::caption() const {
    return currentOutputDeviceLabel(devices_.outputDevices(), devices_.selectedOutputUID());
}

// What the caption may take of the 190 points once the padding, the symbols and the gaps are in.
double OutputDevicePicker::captionRoom() const {
    return MAX_WIDTH - 2 * OUTPUT_PICKER_PAD_X - OUTPUT_PICKER_SPEAKER - OUTPUT_PICKER_CHEVRON - 2 * OUTPUT_PICKER_SPACING;
}

QString OutputDevicePicker::drawnCaption() const {
    return QFontMetricsF(output_picker_font()).elidedText(caption(), Qt::ElideRight, captionRoom());
}

QSizeF OutputDevicePicker::contentSize() const {
    const QFontMetricsF metrics(output_picker_font());
    const double text = std::min(std::ceil(metrics.horizontalAdvance(drawnCaption())), captionRoom());
    const double width =
        2 * OUTPUT_PICKER_PAD_X + OUTPUT_PICKER_SPEAKER + OUTPUT_PICKER_SPACING + text + OUTPUT_PICKER_SPACING + OUTPUT_PICKER_CHEVRON;
    const double height = std::ceil(metrics.height()) + 2 * OUTPUT_PICKER_PAD_Y;
    return {std::min(width, MAX_WIDTH), height};
}

void OutputDevicePicker::paintContent(QPainter& painter, const QRectF& rect) {
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2.0;
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::lift(0.045).resolve());
    painter.drawRoundedRect(shape, radius, radius);

    double x = rect.left() + OUTPUT_PICKER_PAD_X;
    const double cy = rect.center().y();
    // The speaker in the accent gradient: drawn white, then tinted through its own alpha.
    const QRectF speaker(x, cy - OUTPUT_PICKER_SPEAKER / 2, OUTPUT_PICKER_SPEAKER, OUTPUT_PICKER_SPEAKER);
    {
        const int px = static_cast<int>(std::ceil(OUTPUT_PICKER_SPEAKER));
        QPixmap mask = kit::Glyphs::pixmap(QStringLiteral("hifispeaker"), px, Qt::white);
        QPainter tint(&mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient gradient(0, 0, px, 0);
        gradient.setColorAt(0.0, Theme::accentStart.toQColor());
        gradient.setColorAt(0.5, Theme::accentMid.toQColor());
        gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
        tint.fillRect(QRect(0, 0, px, px), gradient);
        tint.end();
        painter.drawPixmap(speaker, mask, QRectF(mask.rect()));
    }
    x += OUTPUT_PICKER_SPEAKER + OUTPUT_PICKER_SPACING;
    const double textRoom = rect.right() - OUTPUT_PICKER_PAD_X - OUTPUT_PICKER_CHEVRON - OUTPUT_PICKER_SPACING - x;
    const QFont font = output_picker_font();
    const QString text = QFontMetricsF(font).elidedText(caption(), Qt::ElideRight, std::max(0.0, textRoom));
    painter.setFont(font);
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(QRectF(x, rect.top(), std::max(0.0, textRoom), rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    const QRectF chevron(rect.right() - OUTPUT_PICKER_PAD_X - OUTPUT_PICKER_CHEVRON, cy - OUTPUT_PICKER_CHEVRON / 2,
                         OUTPUT_PICKER_CHEVRON, OUTPUT_PICKER_CHEVRON);
    kit::Glyphs::paint(painter, chevron, QStringLiteral("chevron.down"), Theme::textDim.resolve());
}

QMenu* OutputDevicePicker::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const std::optional<std::string> selected = devices_.selectedOutputUID();
    QAction* systemDefault = menu->addAction(SYSTEM_DEFAULT);
    systemDefault->setCheckable(true);
    systemDefault->setChecked(!selected.has_value());
    connect(systemDefault, &QAction::triggered, this, [this] { choose(std::nullopt); });
    menu->addSeparator();
    for (const playback::AudioOutputDevice& device : devices_.outputDevices()) {
        QAction* item = menu->addAction(QString::fromStdString(device.name));
        item->setCheckable(true);
        item->setChecked(selected && *selected == device.uid);
        item->setData(QString::fromStdString(device.uid));
        connect(item, &QAction::triggered, this, [this, uid = device.uid] { choose(uid); });
    }
    return menu;
}

void OutputDevicePicker::openMenu() {
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void OutputDevicePicker::choose(const std::optional<std::string>& uid) {
    // The same choice again still stores it and routes: a device that dropped out and came back
    // under the same identity gets playback back.
    devices_.selectDevice(uid);
}

}  // namespace velmar::ui::main
