#include "ui/main/headphone_reference_control.h"

#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

HeadphoneReferenceControl::PanelFactory& panelFactory() {
    static HeadphoneReferenceControl::PanelFactory factory;
    return factory;
}

}  // namespace

void HeadphoneReferenceControl::setPanelFactory(PanelFactory factory) { panelFactory() = std::move(factory); }

HeadphoneReferenceControl::HeadphoneReferenceControl(Presentation presentation, document::AppModel& model,
                                                     tools::ToolWindowStore* toolWindows, QWidget* parent)
    : kit::KitButtonBase(parent), presentation_(presentation), model_(model), toolWindows_(toolWindows) {
    setObjectName(QStringLiteral("headphoneReferenceControl"));
    setAccessibleName(QStringLiteral("Headphone Reference"));
    setButtonStyle(kit::QuietChipButtonStyle{});
    setRingRoom(0);
    kit::repaintOnThemeChange(this);
    playback::HeadphoneHandoff& headphones = model_.realtimePlayer().headphones();
    connect(&headphones, &playback::HeadphoneHandoff::enabledChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::statusChanged, this, [this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::isExporting) refresh();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { activate(); });
    exportFade_ = std::make_unique<kit::Animator>([this](double) { update(); },
                                                  exporting() ? EXPORTING_OPACITY : 1.0);
    refresh();
}

double HeadphoneReferenceControl::pillOpacity() const { return exportFade_ ? exportFade_->value() : 1.0; }

bool HeadphoneReferenceControl::exporting() const { return model_.isExporting(); }

HeadphoneReferenceControl::Status HeadphoneReferenceControl::status() const {
    const playback::HeadphoneHandoff& headphones = model_.realtimePlayer().headphones();
    if (!headphones.enabled()) return Status::off;
    return headphones.reconfiguring() ? Status::loading : Status::active;
}

QString HeadphoneReferenceControl::symbol() const { return symbolFor(status()); }

QString HeadphoneReferenceControl::label() const { return labelFor(status()); }

QString HeadphoneReferenceControl::tipText() const { return tipFor(status(), exporting()); }

QString HeadphoneReferenceControl::accessibleValue() const { return valueFor(status(), exporting()); }

QString HeadphoneReferenceControl::symbolFor(Status status) {
    switch (status) {
    case Status::off:
        return QStringLiteral("headphones");
    case Status::active:
        return QStringLiteral("headphones.circle.fill");
    case Status::loading:
        return QStringLiteral("hourglass");
    }
    return {};
}

QString HeadphoneReferenceControl::labelFor(Status status) {
    switch (status) {
    case Status::off:
        return QStringLiteral("Headphones");
    case Status::active:
        return QStringLiteral("Monitoring");
    case Status::loading:
        return QStringLiteral("Loading\u2026");
    }
    return {};
}

QString HeadphoneReferenceControl::tipFor(Status status, bool exporting) {
    if (exporting) {
        return QStringLiteral("Exporting. Headphone calibration is bypassed for the render, so the file on disk is "
                              "the uncoloured master.");
    }
    switch (status) {
    case Status::off:
        return QStringLiteral(
            "Room simulation, crossfeed and headphone correction for monitoring only. Click to set up.");
    case Status::active:
        return QStringLiteral(
            "Headphone calibration is shaping what you hear. It never reaches an exported file. Click to adjust.");
    case Status::loading:
        return QStringLiteral("Loading the room and profile.");
    }
    return {};
}

QString HeadphoneReferenceControl::valueFor(Status status, bool exporting) {
    if (exporting) return QStringLiteral("unavailable while exporting, bypassed for the render");
    switch (status) {
    case Status::off:
        return QStringLiteral("off");
    case Status::active:
        return QStringLiteral("headphone monitoring active");
    case Status::loading:
        return QStringLiteral("loading profile");
    }
    return {};
}

void HeadphoneReferenceControl::refresh() {
    setEnabled(!exporting());
    if (exportFade_) exportFade_->animateTo(exporting() ? EXPORTING_OPACITY : 1.0, kit::Motion::micro);
    kit::tip(this, tipText());
    updateGeometry();
    update();
    refreshLook();
}

void HeadphoneReferenceControl::activate() {
    // An open detached window is brought forward rather than opening a second copy.
    if (toolWindows_ && toolWindows_->openTools().count(tools::ToolWindow::headphones) > 0) {
        toolWindows_->show(tools::ToolWindow::headphones);
        return;
    }
    if (panel_) {
        panel_->close();
        return;
    }
    // The control's own panel: a window-modal sheet over the host window, closed by the panel
    // (its close button, Escape, its detach button), by Escape or by a second click.
    auto* sheet = new QWidget(window(), Qt::Sheet | Qt::Dialog);
    sheet->setObjectName(QStringLiteral("headphoneReferencePanel"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Headphone Monitoring"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(sheet);
    auto close = [guard] {
        if (guard) guard->close();
    };
    QWidget* content = nullptr;
    if (const PanelFactory& make = panelFactory()) content = make(model_, toolWindows_.data(), close, sheet);
    if (content == nullptr) content = new tools::ToolPlaceholderView(tools::ToolWindow::headphones, sheet);
    column->addWidget(content);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), sheet);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, sheet, close);
    panel_ = sheet;
    connect(sheet, &QObject::destroyed, this, [this] { update(); });
    sheet->adjustSize();
    if (sheet->height() < 200) sheet->resize(680, 580);
    sheet->show();
}

QFont HeadphoneReferenceControl::pillFont() const {
    return presentation_ == Presentation::compact ? kit::kitFont(10, QFont::Bold) : kit::kitFont(12, QFont::DemiBold);
}

QSizeF HeadphoneReferenceControl::contentSize() const {
    const QFontMetricsF metrics(pillFont());
    const bool compact = presentation_ == Presentation::compact;
    const double padding = compact ? 10 : 12;
    const double glyph = metrics.height();
    const double width = padding + glyph + 6 + metrics.horizontalAdvance(label()) + padding;
    const double height = compact ? std::ceil(metrics.height()) + 14 : 44;
    return {std::max(92.0, std::ceil(width)), height};
}

void HeadphoneReferenceControl::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The export dimming is the pill's own (not the kit's disabled look).
    if (exporting() || pillOpacity() < 1.0) painter.setOpacity(pillOpacity());
    const bool active = status() == Status::active;
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    QColor fill = Theme::accent.toQColor();
    QColor stroke = fill;
    fill.setAlphaF(fill.alphaF() * 0.18);
    stroke.setAlphaF(stroke.alphaF() * 0.55);
    painter.fillPath(capsule, active ? fill : Theme::chipFill.resolve());
    painter.setPen(QPen(active ? stroke : Theme::idleChipStroke.resolve(), 1));
    painter.drawPath(capsule);

    const QFont font = pillFont();
    const QFontMetricsF metrics(font);
    const double padding = presentation_ == Presentation::compact ? 10 : 12;
    const double glyphSize = metrics.height();
    const QString text = label();
    const double content = glyphSize + 6 + metrics.horizontalAdvance(text);
    const double left = rect.left() + std::max(padding, (rect.width() - content) / 2);
    const QRectF glyph(left, rect.center().y() - glyphSize / 2, glyphSize, glyphSize);
    kit::Glyphs::paint(painter, glyph, symbol(), Theme::textPrimary.resolve());
    painter.setFont(font);
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(QRectF(glyph.right() + 6, rect.top(), rect.right() - glyph.right() - 6, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace velmar::ui::main
