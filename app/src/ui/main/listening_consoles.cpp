#include "ui/main/listening_consoles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kit/glyphs.h"
#include "ui/kit/raster_bands.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"
#include "ui/main/source_comparison_row.h"
#include "ui/main/transport_row.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/waveform_view.h"

namespace velmar::ui::main {

using kit::Glyphs;
using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

void paintStudioConsoleSurface(QPainter& painter, const QRectF& area, bool focused, const QRegion& exposed) {
    constexpr double radius = 18.0;
    // Increased contrast thickens the border; its colour stays.
    const double pen = kit::ThemeState::instance().increasedContrast() ? 2.0 : 1.0;
    QLinearGradient wash(area.topLeft(), area.bottomRight());
    wash.setColorAt(0, Theme::accentEnd.withAlpha(focused ? 0.07 : 0.035).toQColor());
    wash.setColorAt(1, Theme::accentEnd.withAlpha(0).toQColor());
    const QColor fill = Theme::moduleFill.resolve();

    // A meter that moves repaints only the console behind it, many times a second. Away from the
    // rounded corners and the border's antialiased pixels every pixel of the outline is wholly
    // covered, so plain rectangles paint exactly its pixels there, without rasterising the whole
    // outline (whose fills Qt hands to its thread pool) for a small patch.
    const QRectF across = area.adjusted(pen + 1.0, radius, -(pen + 1.0), -radius);
    const QRectF down = area.adjusted(radius, pen + 1.0, -radius, -(pen + 1.0));
    const bool interior = !exposed.isEmpty() && std::all_of(exposed.begin(), exposed.end(), [&](const QRect& r) {
        return across.contains(QRectF(r)) || down.contains(QRectF(r));
    });
    painter.save();
    if (interior) {
        for (const QRect& r : exposed) {
            painter.fillRect(r, fill);
            painter.fillRect(r, wash);
        }
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    painter.fillPath(shape, fill);
    painter.fillPath(shape, wash);
    const double half = pen / 2.0;
    painter.setPen(QPen(focused ? Theme::accent.withAlpha(0.32).toQColor() : Theme::stroke.resolve(), pen));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(half, half, -half, -half), radius - half, radius - half);
    painter.restore();
}


// ---------------------------------------------------------------------------------------------

AdaptiveRow::AdaptiveRow(int rowSpacing, int stackSpacing, bool stackCentred, int firstMinimum, QWidget* parent)
    : QWidget(parent),
      rowSpacing_(rowSpacing),
      stackSpacing_(stackSpacing),
      stackCentred_(stackCentred),
      firstMinimum_(firstMinimum) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveRow::setFirst(QWidget* first) {
    delete first_;
    first_ = first;
    if (first_) {
        first_->setParent(this);
        first_->show();
    }
    updateGeometry();
    place();
}

void AdaptiveRow::setSecond(QWidget* second) {
    delete second_;
    second_ = second;
    if (second_) {
        second_->setParent(this);
        second_->show();
    }
    updateGeometry();
    place();
}

int AdaptiveRow::firstWidth() const { return first_ ? std::max(first_->sizeHint().width(), firstMinimum_) : 0; }

int AdaptiveRow::secondHeight(int width) const {
    if (!second_) return 0;
    return second_->hasHeightForWidth() ? second_->heightForWidth(width) : second_->sizeHint().height();
}

bool AdaptiveRow::fitsRow(int width) const {
    const int second = second_ ? second_->sizeHint().width() : 0;
    return firstWidth() + rowSpacing_ + second <= width;
}

QSize AdaptiveRow::sizeHint() const {
    const int firstH = first_ ? first_->sizeHint().height() : 0;
    const int secondW = second_ ? second_->sizeHint().width() : 0;
    const int w = firstWidth() + rowSpacing_ + secondW;
    return {w, std::max(firstH, second_ ? second_->sizeHint().height() : 0)};
}

QSize AdaptiveRow::minimumSizeHint() const {
    const int firstW = first_ ? std::max(first_->minimumSizeHint().width(), firstMinimum_) : 0;
    const int secondW = second_ ? second_->minimumSizeHint().width() : 0;
    const int w = std::max(firstW, secondW);
    return {w, heightForWidth(w)};
}

int AdaptiveRow::heightForWidth(int width) const {
    const int firstH = first_ ? first_->sizeHint().height() : 0;
    if (fitsRow(width)) return std::max(firstH, second_ ? second_->sizeHint().height() : 0);
    return firstH + (second_ ? stackSpacing_ + secondHeight(width) : 0);
}

void AdaptiveRow::resizeEvent(QResizeEvent*) { place(); }

bool AdaptiveRow::event(QEvent* event) {
    // A child's ideal size changed (the comparison row gained a pill): lay out again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void AdaptiveRow::place() {
    const int w = width();
    if (fitsRow(w)) {
        const int h = height();
        if (first_) {
            const int fh = first_->sizeHint().height();
            first_->setGeometry(0, (h - fh) / 2, firstWidth(), fh);
        }
        if (second_) {
            const QSize s = second_->sizeHint();
            second_->setGeometry(w - s.width(), (h - s.height()) / 2, s.width(), s.height());
        }
        return;
    }
    int y = 0;
    if (first_) {
        const QSize s = first_->sizeHint();
        const int fw = std::min(std::max(s.width(), firstMinimum_), w);
        first_->setGeometry(stackCentred_ ? (w - fw) / 2 : 0, 0, fw, s.height());
        y = s.height() + stackSpacing_;
    }
    if (second_) {
        const int sh = secondHeight(w);
        const int sw = std::min(second_->sizeHint().width(), w);
        second_->setGeometry(stackCentred_ ? (w - sw) / 2 : 0, y, second_->hasHeightForWidth() ? w : sw, sh);
    }
}

// ---------------------------------------------------------------------------------------------

ConsoleHeaderButton::ConsoleHeaderButton(QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::VelmarUtilityButtonStyle{});
    setKeyboardFocusable(true);
}

void ConsoleHeaderButton::setContent(const QString& text, const QString& symbol, bool symbolFirst,
                                     const kit::AdaptiveColor& color) {
    if (text_ == text && symbol_ == symbol && symbolFirst_ == symbolFirst && color_ == color) return;
    text_ = text;
    symbol_ = symbol;
    symbolFirst_ = symbolFirst;
    color_ = color;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSizeF ConsoleHeaderButton::contentSize() const {
    const QFontMetricsF metrics(kitFont(Theme::Typography::control));
    return {10 + 11 + 6 + metrics.horizontalAdvance(text_) + 10, 28};
}

void ConsoleHeaderButton::paintContent(QPainter& painter, const QRectF& rect) {
    const QColor ink = color_.resolve();
    const QFontMetricsF metrics(kitFont(Theme::Typography::control));
    const double textWidth = metrics.horizontalAdvance(text_);
    const double symbolX = symbolFirst_ ? rect.left() + 10 : rect.left() + 10 + textWidth + 6;
    const double textX = symbolFirst_ ? rect.left() + 10 + 11 + 6 : rect.left() + 10;
    Glyphs::paint(painter, QRectF(symbolX, rect.center().y() - 5.5, 11, 11), symbol_, ink);
    painter.setFont(kitFont(Theme::Typography::control));
    painter.setPen(ink);
    painter.drawText(QRectF(textX, rect.top(), textWidth + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

namespace {

// The console's surface: a rounded module fill with a hairline; the focus layout emphasises it.
void listeningConsolesPaintSurface(QWidget& widget, double radius, bool emphasized) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(emphasized ? Theme::accent.withAlpha(0.35).toQColor() : Theme::hairline.resolve(), 1.0));
    painter.setBrush(Theme::moduleFill.resolve());
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The status line's 4-point accent dot (not an accessibility element).
class ListeningConsolesDot final : public QWidget {
public:
    explicit ListeningConsolesDot(QWidget* parent) : QWidget(parent) { setFixedSize(4, 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent.toQColor());
        painter.drawEllipse(QRectF(rect()));
    }
};

TextLabel* listeningConsolesSectionLabel(QWidget* parent) {
    auto* label = new TextLabel(QStringLiteral("LISTENING"), kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

const QString StudioListeningConsole::DETAILS_TIP =
    QStringLiteral("Output device, input trim, integrated loudness, target, ceiling and meter reset.");
const QString StudioListeningConsole::PLAYBACK_NOTE = QStringLiteral("Playback \u00b7 Before monitor correction");

StudioListeningConsole::StudioListeningConsole(WaveformCardModel& model, ListeningParts parts, QWidget* parent)
    : QWidget(parent), model_(model), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("studioListeningConsole"));
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    refresher_ = std::make_unique<Refresher>([this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(listeningConsolesSectionLabel(this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    warning_ = new ConsoleHeaderButton(this);
    warning_->setObjectName(QStringLiteral("inputWarningButton"));
    details_ = new ConsoleHeaderButton(this);
    details_->setObjectName(QStringLiteral("listeningDetailsButton"));
    kit::tip(details_, DETAILS_TIP);
    repairToggle_ = new RepairModeToggle(this);
    if (parts_.makeToolsMenu) tools_ = parts_.makeToolsMenu(this);
    workspaceToggle_ = new WaveformWorkspaceToggle(this);
    for (QWidget* w : {static_cast<QWidget*>(warning_), static_cast<QWidget*>(details_),
                       static_cast<QWidget*>(repairToggle_), tools_, static_cast<QWidget*>(workspaceToggle_)}) {
        if (w) header->addWidget(w, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
    connect(warning_, &QAbstractButton::clicked, this, [this] { model_.setStudioListeningDetails(true); });
    connect(details_, &QAbstractButton::clicked, this,
            [this] { model_.setStudioListeningDetails(!model_.inputs().studioListeningDetails); });
    connect(repairToggle_, &QAbstractButton::clicked, this,
            [this] { model_.setRepairMode(!model_.inputs().canvas.repairMode); });
    connect(workspaceToggle_, &QAbstractButton::clicked, this,
            [this] { model_.setCompactWaveformWorkspace(!model_.inputs().canvas.storedCompact); });

    detailsRow_ = new QWidget(this);
    detailsRow_->setObjectName(QStringLiteral("listeningDetailsRow"));
    auto* details = new QHBoxLayout(detailsRow_);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(12);
    if (parts_.makeOutputPicker) {
        if (QWidget* picker = parts_.makeOutputPicker(detailsRow_)) details->addWidget(picker, 0, Qt::AlignVCenter);
    }
    if (parts_.makeInputMini) {
        if (QWidget* mini = parts_.makeInputMini(detailsRow_)) details->addWidget(mini, 0, Qt::AlignVCenter);
    }
    details->addStretch(1);
    note_ = new TextLabel(PLAYBACK_NOTE, kitFont(10, QFont::Normal), Theme::textDim, detailsRow_);
    details->addWidget(note_, 0, Qt::AlignVCenter);
    column->addWidget(detailsRow_);

    canvas_ = new WaveformCanvas(parts_.readings, waveformCanvasActions(model_), this);
    column->addWidget(canvas_);
    canvas_->setNoteMarkersModel(parts_.noteMarkers);
    // The playhead moves on every tick: over a kept picture of the surface it repaints its strip
    // alone, never the console and the band under it (the layers over it paint nothing there).
    canvas_->waveformView()->setGround([this] { return fieldGround(); });
    if (parts_.makePassageEditorBar) {
        passageBar_ = parts_.makePassageEditorBar(this);
    } else {
        passageBar_ = new QWidget(this);
        passageBar_->setObjectName(QStringLiteral("passageEditorBar"));
        passageBar_->setFixedHeight(36);
    }
    if (parts_.makePassageLayer) canvas_->setPassageLayerContent(parts_.makePassageLayer(canvas_));
    column->addWidget(passageBar_);

    line_ = new AdaptiveRow(20, 10, false, 0, this);
    line_->setObjectName(QStringLiteral("transportLine"));
    if (parts_.comparison) {
        auto* comparison = new SourceComparisonRow(*parts_.comparison);
        if (parts_.makeHeadphoneControl) comparison->setHeadphoneControl(parts_.makeHeadphoneControl(comparison));
        line_->setSecond(comparison);
    }
    column->addWidget(line_);

    meter_ = new viz::WaveformLoudnessMeter(this);
    meter_->setReadings(parts_.loudness);
    // New readings arrive on every tick: the bars and numbers repaint over the kept surface.
    meter_->setGround([this](QPainter& painter, const QWidget* part, const QRegion& region) { paintGround(painter, part, region); },
                      [this](const QWidget* part) {
                          return viz::LoudnessGroundKey{surfacePicture().cacheKey(), part->mapTo(this, QPoint(0, 0))};
                      });
    column->addWidget(meter_);

    connect(&model_, &WaveformCardModel::stateChanged, this, [this] { refresher_->request(); });
    refresh();
}

StudioListeningConsole::~StudioListeningConsole() = default;

const QImage& StudioListeningConsole::surfacePicture() {
    const SurfaceKey key{size(),
                         devicePixelRatioF(),
                         focus_,
                         kit::ThemeState::instance().increasedContrast(),
                         Theme::bg.resolve().rgba(),
                         Theme::moduleFill.resolve().rgba(),
                         Theme::accent.toQColor().rgba(),
                         Theme::accentEnd.toQColor().rgba(),
                         Theme::stroke.resolve().rgba()};
    if (surfaceKey_ == key) return surface_;
    surfaceKey_ = key;
    const qreal ratio = key.ratio;
    surface_ = QImage(QSize(qRound(key.size.width() * ratio), qRound(key.size.height() * ratio)), QImage::Format_RGB32);
    if (surface_.isNull()) return surface_;
    surface_.setDevicePixelRatio(ratio);
    QPainter painter(&surface_);
    // The band's fill shows at the rounded corners; the surface over it is drawn whole, as a
    // repaint of the whole console draws it (a gradient's steps along a row count from where the
    // row's fill begins).
    painter.fillRect(QRectF(rect()), Theme::bg.resolve());
    paintStudioConsoleSurface(painter, QRectF(rect()), focus_, QRegion(rect()));
    return surface_;
}

void StudioListeningConsole::paintGround(QPainter& painter, const QWidget* widget, const QRegion& region) {
    const QImage& surface = surfacePicture();
    if (surface.isNull()) return;
    const QPoint at = widget->mapTo(this, QPoint(0, 0));
    painter.save();
    painter.translate(-at);
    kit::drawInRowBands(painter, region.translated(at), surface);
    painter.restore();
}

QImage StudioListeningConsole::fieldGround() {
    const QWidget* field = canvas_->waveformView()->barField();
    const QImage& surface = surfacePicture();
    const FieldKey key{surface.cacheKey(), QRect(field->mapTo(this, QPoint(0, 0)), field->size())};
    if (fieldKey_ == key) return field_;
    fieldKey_ = key;
    const qreal ratio = surface.devicePixelRatio();
    field_ = surface.copy(QRect(QPoint(qRound(key.area.left() * ratio), qRound(key.area.top() * ratio)),
                                QSize(qRound(key.area.width() * ratio), qRound(key.area.height() * ratio))));
    field_.setDevicePixelRatio(ratio);
    return field_;
}

void StudioListeningConsole::flush() { refresher_->flush(); }

TransportRow* StudioListeningConsole::transportRow() const { return qobject_cast<TransportRow*>(line_->first()); }

void StudioListeningConsole::rebuildTransport(bool integrated) {
    if (integrated_ == integrated) return;
    integrated_ = integrated;
    if (!parts_.transport || !parts_.readings) return;
    auto* row = new TransportRow(*parts_.transport, *parts_.readings, integrated);
    row->setContentsMargins(0, 2, 0, 0);
    if (parts_.makePassagesButton) row->setPassagesButton(parts_.makePassagesButton(row));
    line_->setFirst(row);
}

void StudioListeningConsole::refresh() {
    const WaveformCardInputs in = model_.inputs();
    const WaveformCanvasInputs& c = in.canvas;
    const bool wasFocused = focus_;
    focus_ = in.processorFocused && c.studioWorkspaceVisible && !c.detachedRepair;
    consoleWaveform_ = c.compact && !focus_;
    setAccessibleName(focus_ ? QStringLiteral("Focus listening console") : QStringLiteral("Studio listening console"));

    const QString verdict = in.inputSignal.label;
    const bool warn = !in.studioListeningDetails && (verdict == QStringLiteral("HOT") || verdict == QStringLiteral("TOO HOT"));
    warning_->setVisible(warn);
    if (warn) {
        warning_->setContent(QStringLiteral("Input ") + verdict.toLower(), QStringLiteral("exclamationmark.triangle"), true,
                             in.inputSignal.color);
        kit::tip(warning_, in.inputSignal.help);
    }
    details_->setContent(QStringLiteral("Details"),
                         in.studioListeningDetails ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), false,
                         Theme::textSecondary);
    details_->setAccessibleName(QStringLiteral("Listening details"));
    details_->setAccessibleValueText(in.studioListeningDetails ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    detailsRow_->setVisible(in.studioListeningDetails);

    repairToggle_->setVisible(consoleWaveform_);
    if (tools_) tools_->setVisible(consoleWaveform_);
    workspaceToggle_->setVisible(consoleWaveform_);
    repairToggle_->setState(c.repairMode, c.auditioningMastered);
    workspaceToggle_->setState(c.compact, c.storedCompact, c.repairMode);

    canvas_->setVisible(consoleWaveform_);
    canvas_->setInputs(c);
    passageBar_->setVisible(consoleWaveform_ && c.auditionEditorActive);

    rebuildTransport(consoleWaveform_);
    meter_->setTarget(in.targetLUFS);
    meter_->setCeiling(in.ceilingDBTP);
    // The meter builds its readouts afresh on every placement: only a change of the details
    // places it again, never an edit elsewhere that leaves the console as it was.
    if (placedDetails_ != in.studioListeningDetails) {
        placedDetails_ = in.studioListeningDetails;
        meter_->setPlacement(true, true, in.studioListeningDetails);
    }
    // The surface itself shows only the focus; the children repaint what changes in them.
    if (focus_ != wasFocused) update();
}

void StudioListeningConsole::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintStudioConsoleSurface(painter, QRectF(rect()), focus_, event->region());
}

// ---------------------------------------------------------------------------------------------

const QString RepairListeningConsole::MEASURED = QStringLiteral("Final render measured");
const QString RepairListeningConsole::NOT_MEASURED = QStringLiteral("Final render not measured for these settings");

RepairListeningConsole::RepairListeningConsole(WaveformCardModel& model, ListeningParts parts, QWidget* parent)
    : QWidget(parent), model_(model), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("repairListeningConsole"));
    setAccessibleName(QStringLiteral("Listening console"));
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    refresher_ = std::make_unique<Refresher>([this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    line_ = new AdaptiveRow(18, 8, true, 220, this);
    line_->setObjectName(QStringLiteral("transportLine"));
    if (parts_.transport && parts_.readings) {
        auto* row = new TransportRow(*parts_.transport, *parts_.readings, false);
        row->setContentsMargins(0, 2, 0, 0);
        if (parts_.makePassagesButton) row->setPassagesButton(parts_.makePassagesButton(row));
        line_->setFirst(row);
    }
    if (parts_.comparison) {
        auto* comparison = new SourceComparisonRow(*parts_.comparison);
        if (parts_.makeHeadphoneControl) comparison->setHeadphoneControl(parts_.makeHeadphoneControl(comparison));
        line_->setSecond(comparison);
    }
    column->addWidget(line_);

    auto* hairline = new QWidget(this);
    hairline->setFixedHeight(1);
    hairline->setObjectName(QStringLiteral("listeningConsoleHairline"));
    column->addWidget(hairline);

    meter_ = new viz::WaveformLoudnessMeter(this);
    meter_->setReadings(parts_.loudness);
    meter_->setPlacement(true, false, true);
    column->addWidget(meter_);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    status->addWidget(new ListeningConsolesDot(this), 0, Qt::AlignVCenter);
    status->addWidget(new TextLabel(QStringLiteral("Playback meters"), kitFont(10, QFont::Medium), Theme::textSecondary, this));
    status->addWidget(new TextLabel(QStringLiteral("\u00b7 Before monitor correction"), kitFont(10, QFont::Normal),
                                    Theme::textSecondary, this));
    status->addStretch(1);
    status_ = new TextLabel(NOT_MEASURED, kitFont(10, QFont::Medium), Theme::textSecondary, this);
    status->addWidget(status_);
    column->addLayout(status);

    connect(&model_, &WaveformCardModel::stateChanged, this, [this] { refresher_->request(); });
    refresh();
}

RepairListeningConsole::~RepairListeningConsole() = default;

void RepairListeningConsole::flush() { refresher_->flush(); }

void RepairListeningConsole::refresh() {
    const WaveformCardInputs in = model_.inputs();
    const bool measured = in.exportCurrent && in.hasReport;
    status_->setText(measured ? MEASURED : NOT_MEASURED);
    status_->setColor(measured ? Theme::positive : Theme::textSecondary);
    meter_->setTarget(in.targetLUFS);
    meter_->setCeiling(in.ceilingDBTP);
}

void RepairListeningConsole::paintEvent(QPaintEvent*) {
    listeningConsolesPaintSurface(*this, 14, false);
    QPainter painter(this);
    for (auto* hairline : findChildren<QWidget*>(QStringLiteral("listeningConsoleHairline"), Qt::FindDirectChildrenOnly)) {
        painter.fillRect(hairline->geometry(), Theme::hairline.resolve());
    }
}

}  // namespace velmar::ui::main
