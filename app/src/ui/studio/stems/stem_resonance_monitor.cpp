#include "ui/studio/stems/stem_resonance_monitor.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/stems/stem_capsule.h"
#include "ui/studio/stems/stem_confirmation.h"
#include "ui/studio/stems/stem_resonance_rules.h"
#include "ui/studio/stems/stems_card.h"

namespace velmar::ui::studio::stems {

using kit::Theme;
using main::StateMember;

namespace {

// The end labels sit in this padding above the plot; the axis row is below it.
constexpr double LABEL_PAD = 15.0;
constexpr double AXIS_GAP = 4.0;
constexpr double AXIS_HEIGHT = 14.0;
constexpr double SLOT_WIDTH = 9.0;
constexpr double PANEL_HEIGHT = 306.0;

const QString PLOT_TIP = QStringLiteral(
    "Frequency across, reduction downward. Drag either end to choose which part of the spectrum may be cut; the "
    "whole spectrum is still measured.");
const QString LISTEN_TIP = QStringLiteral(
    "Hear only what this stem's suppressor is removing. If you hear music rather than a ring, the amount is too "
    "high.");

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QFont monoFont(double size, QFont::Weight weight) { return kit::kitFont(size, weight); }

// A thin line in the hairline border colour, across (horizontal) or upright.
class StemMapRule final : public QWidget {
public:
    StemMapRule(bool upright, double length, QWidget* parent) : QWidget(parent) {
        if (upright) setFixedSize(1, int(length));
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke.resolve()); }
};

// The footer's status dot: positive with a glow while active, dim otherwise.
class StemMapDot final : public QWidget {
public:
    explicit StemMapDot(QWidget* parent) : QWidget(parent) { setFixedSize(13, 13); }
    bool active = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        if (active) {
            const QColor glow = Theme::positive.resolve();
            for (int i = 4; i >= 1; --i) {
                p.setBrush(withAlpha(glow, 0.1));
                p.drawEllipse(c, 2.5 + i, 2.5 + i);
            }
        }
        p.setBrush(active ? Theme::positive.resolve() : Theme::textDim.resolve());
        p.drawEllipse(c, 2.5, 2.5);
    }
};

}  // namespace

// ---- Readout ----

StemResonanceReadout::StemResonanceReadout(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StemResonanceReadout::setSource(const StemResonanceReadings* readings, int index, double resonance) {
    readings_ = readings;
    index_ = index;
    resonance_ = resonance;
    update();
}

namespace {
double totalCut(const StemResonanceReadings* readings, int index) {
    if (!readings || !readings->totalCutDB || index < 0) return 0.0;
    return readings->totalCutDB(index);
}
}  // namespace

QString StemResonanceReadout::valueText() const { return resonanceReadout(resonance_, totalCut(readings_, index_)).text; }
bool StemResonanceReadout::warning() const { return resonanceReadout(resonance_, totalCut(readings_, index_)).warning; }

QSize StemResonanceReadout::sizeHint() const {
    const QFontMetricsF value(monoFont(19, QFont::Black));
    const QFontMetricsF unit(kit::kitFont(9, QFont::Bold));
    const double width = kit::tabularWidth(QString(QChar(0x2212)) + QStringLiteral("12.0"), monoFont(19, QFont::Black)) + 3 +
                         unit.horizontalAdvance(QStringLiteral("dB"));
    return {int(std::ceil(width)) + 1, int(std::ceil(value.height()))};
}

void StemResonanceReadout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ResonanceReadout r = resonanceReadout(resonance_, totalCut(readings_, index_));
    const QFont valueFont = monoFont(19, QFont::Black);
    const QFont unitFont = kit::kitFont(9, QFont::Bold);
    const QFontMetricsF vm(valueFont);
    const QFontMetricsF um(unitFont);
    const double unitW = um.horizontalAdvance(QStringLiteral("dB"));
    const double boxW = width() - 3 - unitW;
    const double baseline = (height() + vm.ascent() - vm.descent()) / 2;
    p.setPen(r.warning ? Theme::Semantic::warningInk.resolve() : Theme::textDim.resolve());
    kit::drawTabularText(p, QRectF(0, 0, boxW, height()), r.text, valueFont, Qt::AlignRight);
    p.setFont(unitFont);
    p.setPen(Theme::textDim.resolve());
    p.drawText(QPointF(boxW + 3, baseline), QStringLiteral("dB"));
}

// ---- Spectrum ----

StemResonanceSpectrum::StemResonanceSpectrum(document::AppModel& model, main::ContentController& controller,
                                             QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller) {
    setMinimumSize(120, 90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::SizeHorCursor);
    kit::tip(this, PLOT_TIP);
}

void StemResonanceSpectrum::setSource(const StemResonanceReadings* readings, int index, const model::Stem& stem) {
    readings_ = readings;
    index_ = index;
    stem_ = stem;
    update();
}

QRectF StemResonanceSpectrum::plotRect() const {
    return {0, LABEL_PAD, double(width()), std::max(double(height()) - LABEL_PAD - AXIS_GAP - AXIS_HEIGHT, 6.0)};
}

std::optional<double> StemResonanceSpectrum::bandFill(int band) const {
    const double centre = resonanceMapCentres()[size_t(band)];
    const bool inRange = stem_.resonanceLowHz <= centre && centre <= stem_.resonanceHighHz;
    const double cut = readings_ && readings_->bandCutDB && index_ >= 0 ? readings_->bandCutDB(index_, band) : 0.0;
    return resonanceBarFill(cut, stem_.resonanceMaxReductionDB, inRange);
}

QString StemResonanceSpectrum::lowLabel() const { return resonanceHzLabel(stem_.resonanceLowHz); }
QString StemResonanceSpectrum::highLabel() const { return resonanceHzLabel(stem_.resonanceHighHz); }

void StemResonanceSpectrum::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const double W = plot.width();
    const double H = plot.height();
    const double xL = plot.left() + resonanceAxisX(stem_.resonanceLowHz, W);
    const double xH = plot.left() + resonanceAxisX(stem_.resonanceHighHz, W);

    p.setPen(Qt::NoPen);
    p.setBrush(Theme::sink(0.3).resolve());
    p.drawRoundedRect(plot, 8, 8);

    QLinearGradient band(QPointF(xL, 0), QPointF(std::max(xH, xL + 1), 0));
    band.setColorAt(0, Theme::accent.withAlpha(0.13).toQColor());
    band.setColorAt(1, Theme::meterWarn.withAlpha(0.1).toQColor());
    p.setBrush(band);
    p.drawRect(QRectF(xL, plot.top(), std::max(xH - xL, 0.0), H));

    const double slotH = std::max(H - 6, 0.0);
    const auto& centres = resonanceMapCentres();
    for (int i = 0; i < RESONANCE_BANDS; ++i) {
        const double c = centres[size_t(i)];
        const bool inRange = stem_.resonanceLowHz <= c && c <= stem_.resonanceHighHz;
        const double cx = plot.left() + resonanceAxisX(c, W);
        const double top = plot.top() + 3;
        p.setBrush((inRange ? Theme::ink(0.09) : Theme::ink(0.04)).resolve());
        p.drawRoundedRect(QRectF(cx - 1.5, top, 3, slotH), 1.5, 1.5);
        const std::optional<double> fill = bandFill(i);
        if (!fill) continue;
        const double fillH = resonanceBarHeight(*fill, slotH);
        const QRectF bar(cx - SLOT_WIDTH / 2, top, SLOT_WIDTH, fillH);
        for (int g = 5; g >= 1; --g) {
            p.setBrush(Theme::meterWarn.withAlpha(0.65 * 0.12).toQColor());
            p.drawRoundedRect(bar.adjusted(-g, -g, g, g), SLOT_WIDTH / 2 + g, SLOT_WIDTH / 2 + g);
        }
        QLinearGradient grad(bar.topLeft(), bar.bottomLeft());
        grad.setColorAt(0, Theme::meterWarn.toQColor());
        grad.setColorAt(1, Theme::meterDanger.toQColor());
        p.setBrush(grad);
        p.drawRoundedRect(bar, SLOT_WIDTH / 2, SLOT_WIDTH / 2);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.92f));
        p.drawEllipse(QRectF(cx - 2, top + std::max(fillH - 4, 0.0), 4, 4));
    }

    for (const double x : {xL, xH}) {
        const QRectF handle(x - 2, plot.top(), 4, H);
        for (int g = 4; g >= 1; --g) {
            p.setBrush(QColor::fromRgbF(0, 0, 0, 0.5f * 0.15f));
            p.drawRoundedRect(handle.adjusted(-g, 0, g, 0), 2 + g, 2 + g);
        }
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.96f));
        p.drawRoundedRect(handle, 2, 2);
    }

    const QFont labelFont = monoFont(9.5, QFont::Black);
    p.setPen(Theme::textSecondary.resolve());
    for (const auto& [x, text] : {std::pair{xL, lowLabel()}, std::pair{xH, highLabel()}}) {
        const double centre = std::min(std::max(x - plot.left(), 20.0), W - 20.0) + plot.left();
        const double w = kit::tabularWidth(text, labelFont);
        kit::drawTabularText(p, QRectF(centre - w / 2 - 1, plot.top() - 15, w + 2, 13), text, labelFont, Qt::AlignHCenter);
    }

    const QFont axisFont = monoFont(9, QFont::DemiBold);
    p.setPen(withAlpha(Theme::textDim.resolve(), 0.75));
    const double axisTop = plot.bottom() + AXIS_GAP;
    for (const auto& [hz, text] : std::vector<std::pair<double, QString>>{{50, QStringLiteral("50")},
                                                                          {100, QStringLiteral("100")},
                                                                          {500, QStringLiteral("500")},
                                                                          {1000, QStringLiteral("1k")},
                                                                          {5000, QStringLiteral("5k")},
                                                                          {10000, QStringLiteral("10k")}}) {
        const double centre = std::min(std::max(resonanceAxisX(hz, W), 10.0), W - 10.0);
        const double w = kit::tabularWidth(text, axisFont);
        kit::drawTabularText(p, QRectF(centre - w / 2 - 1, axisTop, w + 2, AXIS_HEIGHT), text, axisFont, Qt::AlignHCenter);
    }
}

void StemResonanceSpectrum::dragTo(double x, bool starting, double startX) {
    auto& state = controller_.state();
    const QRectF plot = plotRect();
    const auto current = state.draggingResonanceEnd();
    bool low = true;
    if (starting || !current || current->first != stem_.id) {
        const double xL = resonanceAxisX(stem_.resonanceLowHz, plot.width());
        const double xH = resonanceAxisX(stem_.resonanceHighHz, plot.width());
        if (!current || current->first != stem_.id) {
            low = resonanceDragMovesLow(startX - plot.left(), xL, xH);
            state.setDraggingResonanceEnd(main::StemEnd{stem_.id, low});
            model_.checkpoint();
        } else {
            low = current->second;
        }
    } else {
        low = current->second;
    }
    const double hz = resonanceAxisHz(x - plot.left(), plot.width());
    std::vector<model::Stem> stems = model_.stems();
    if (index_ < 0 || size_t(index_) >= stems.size() || stems[size_t(index_)].id != stem_.id) return;
    model::Stem& stem = stems[size_t(index_)];
    if (low) stem.resonanceLowHz = resonanceDraggedLowHz(hz, stem.resonanceHighHz);
    else stem.resonanceHighHz = resonanceDraggedHighHz(hz, stem.resonanceLowHz);
    if (stem == model_.stems()[size_t(index_)]) return;
    model_.setStems(stems);
}

void StemResonanceSpectrum::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !plotRect().contains(event->position())) return QWidget::mousePressEvent(event);
    pressX_ = event->position().x();
    dragTo(*pressX_, true, *pressX_);
}

void StemResonanceSpectrum::mouseMoveEvent(QMouseEvent* event) {
    if (!pressX_) return QWidget::mouseMoveEvent(event);
    dragTo(event->position().x(), false, *pressX_);
}

void StemResonanceSpectrum::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressX_) return QWidget::mouseReleaseEvent(event);
    pressX_.reset();
    controller_.state().setDraggingResonanceEnd(std::nullopt);
}

// ---- Panel ----

StemResonanceMonitor::StemResonanceMonitor(main::ContentController& controller, const model::Stem& stem,
                                           QWidget* parent)
    : kit::StemPanelSurface(14.0, parent), controller_(controller), model_(controller.model()), stem_(stem) {
    setObjectName(QStringLiteral("stemResonanceMonitor"));
    setContentsMargins(0, 0, 0, 0);
    setFixedHeight(int(PANEL_HEIGHT));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(11);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new StemSectionTitle(QStringLiteral("RESONANCE MAP"), QStringLiteral("chart.xyaxis.line"), this));
    listen_ = new StemCapsule(this);
    listen_->setObjectName(QStringLiteral("stemResonanceListen"));
    kit::tip(listen_, LISTEN_TIP);
    connect(listen_, &QAbstractButton::clicked, this, [this] { model_.toggleResonanceListen(stem_); });
    header->addWidget(listen_);
    header->addStretch(1);
    hint_ = new StemCapsule(this);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->setFocusPolicy(Qt::NoFocus);
    header->addWidget(hint_);
    resetRange_ = new StemCapsule(this);
    resetRange_->setObjectName(QStringLiteral("stemResonanceResetRange"));
    {
        StemCapsule::Look look;
        look.round = true;
        look.symbol = QStringLiteral("arrow.counterclockwise");
        look.symbolSize = 10;
        look.ink = Theme::textSecondary;
        resetRange_->setLook(look);
        resetRange_->setAccessibleName(QStringLiteral("Reset working range"));
    }
    kit::tip(resetRange_, QStringLiteral("Reset the working range to 200 Hz–8 kHz."));
    connect(resetRange_, &QAbstractButton::clicked, this,
            [this] { controller_.state().setPendingResonanceRangeResetStem(stem_.id); });
    header->addWidget(resetRange_);
    header->addWidget(new StemMapRule(true, 24, this));
    readout_ = new StemResonanceReadout(this);
    header->addWidget(readout_);
    column->addLayout(header);

    spectrum_ = new StemResonanceSpectrum(model_, controller_, this);
    column->addWidget(spectrum_, 1);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(7);
    dot_ = new StemMapDot(this);
    footer->addWidget(dot_);
    footer_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    footer_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    footer->addWidget(footer_, 2);
    footer->addSpacing(8);
    footer->addStretch(0);
    dragHint_ = new kit::TextLabel(QStringLiteral("Drag handles to limit range"), kit::kitFont(Theme::Typography::supporting),
                                   Theme::textDim, this);
    dragHint_->setWrapping(true);
    dragHint_->setMaximumLines(2);
    dragHint_->setMinimumScale(0.8);
    footer->addWidget(dragHint_, 1, Qt::AlignRight);
    column->addLayout(footer);

    // Only the readout and the plot follow the meter updates.
    auto& monitoring = model_.realtimePlayer().monitoring();
    connect(&monitoring, &playback::MonitoringControls::stemResonanceDBChanged, readout_, [this] { readout_->update(); });
    connect(&monitoring, &playback::MonitoringControls::stemBandReductionDBChanged, spectrum_,
            [this] { spectrum_->update(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        if (member == StateMember::pendingResonanceRangeResetStem) presentRangeAlert();
    });
    display(stem, -1);
}

StemResonanceMonitor::~StemResonanceMonitor() {
    if (alert_) alert_->deleteLater();
}

void StemResonanceMonitor::setReadings(const StemResonanceReadings* readings) {
    readings_ = readings;
    refresh();
}

void StemResonanceMonitor::display(const model::Stem& stem, int index) {
    stem_ = stem;
    index_ = index;
    refresh();
}

QString StemResonanceMonitor::rangeHintText() const { return resonanceRangeHint(stem_.resonanceLowHz, stem_.resonanceHighHz); }
QMessageBox* StemResonanceMonitor::rangeResetAlert() const { return alert_.data(); }
QString StemResonanceMonitor::footerText() const { return footer_->text(); }
bool StemResonanceMonitor::dragHintShown() const { return !dragHint_->isHidden(); }

void StemResonanceMonitor::refresh() {
    const bool active = resonanceActive(stem_.resonance);
    const bool listening = model_.listeningStems().count(stem_.id) > 0;
    StemCapsule::Look listen;
    listen.symbol = listening ? QStringLiteral("ear.fill") : QStringLiteral("ear");
    listen.text = listening ? QStringLiteral("Listening") : QStringLiteral("Listen");
    listen.ink = listening ? Theme::selectedAccentInk : Theme::textPrimary;
    listen.fill = listening ? kit::AdaptiveColor{Theme::meterWarn, Theme::meterWarn} : Theme::lift(0.05);
    listen.opacity = active ? 1.0 : 0.4;
    listen_->setLook(listen);
    listen_->setEnabled(active);

    StemCapsule::Look hint;
    hint.text = rangeHintText();
    hint.fontSize = 9;
    hint.weight = QFont::Black;
    hint.ink = Theme::textSecondary;
    hint.padX = 8;
    hint.monoDigits = true;
    hint_->setLook(hint);
    resetRange_->setVisible(resonanceRangeChanged(stem_.resonanceLowHz, stem_.resonanceHighHz));

    readout_->setSource(readings_, index_, stem_.resonance);
    spectrum_->setSource(readings_, index_, stem_);
    static_cast<StemMapDot*>(dot_)->active = active;
    dot_->update();
    footer_->setText(resonanceFooterText(stem_.resonance));
    dragHint_->setVisible(active);
    if (alert_ && controller_.state().pendingResonanceRangeResetStem() != stem_.id) alert_->reject();
}

void StemResonanceMonitor::presentRangeAlert() {
    const bool asked = controller_.state().pendingResonanceRangeResetStem() == stem_.id;
    if (!asked) {
        if (alert_) alert_->reject();
        return;
    }
    if (alert_) return;
    QPushButton* reset = nullptr;
    QMessageBox* alert = stemConfirmation(
        this, QStringLiteral("stemResonanceRangeAlert"), QStringLiteral("Reset Resonance Range?"),
        QStringLiteral("This returns the Resonance working range for %1 to 200 Hz–8 kHz. "
                       "Suppression amount and character are not changed.")
            .arg(QString::fromStdString(stem_.name)),
        QStringLiteral("Reset Range"), &reset);
    alert_ = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, reset] {
        if (alert_ == alert) alert_ = nullptr;
        alert->deleteLater();
        if (alert->clickedButton() == reset) {
            model_.checkpoint();
            std::vector<model::Stem> stems = model_.stems();
            if (index_ >= 0 && size_t(index_) < stems.size() && stems[size_t(index_)].id == stem_.id) {
                stems[size_t(index_)].resonanceLowHz = RESONANCE_DEFAULT_LOW_HZ;
                stems[size_t(index_)].resonanceHighHz = RESONANCE_DEFAULT_HIGH_HZ;
                model_.setStems(stems);
            }
        }
        if (controller_.state().pendingResonanceRangeResetStem() == stem_.id)
            controller_.state().setPendingResonanceRangeResetStem(std::nullopt);
    });
    alert->open();
}

}  // namespace velmar::ui::studio::stems
