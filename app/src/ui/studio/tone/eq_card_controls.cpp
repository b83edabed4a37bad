#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_card_rules.h"
#include "ui/studio/tone/eq_node_palette.h"

namespace velmar::ui::tone {

using kit::ColorScheme;
using kit::Theme;
using model::EQBandParam;

namespace {

// The toolbar's and editor's captions are measured and drawn again with every refresh of the
// card (each step of a node or knob drag): kept layouts, so they are shaped once.
double eq_controls_text_width(const QString& text, const QFont& font) { return kit::keptAdvance(font, text); }

void eq_controls_text(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                      Qt::Alignment alignment = Qt::AlignCenter) {
    p.setFont(font);
    p.setPen(color);
    kit::drawKeptText(p, rect, int(alignment), text);
}

QFont eq_controls_font(double size, QFont::Weight weight, double tracking = 0.0) {
    QFont font = kit::kitFont(size, weight);
    if (tracking != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void eq_controls_capsule(QPainter& p, const QRectF& rect, const QColor& fill, const QColor& stroke, double width = 1.0) {
    p.setRenderHint(QPainter::Antialiasing);
    const double r = rect.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(rect, r, r);
    p.fillPath(shape, fill);
    if (stroke.alpha() == 0) return;
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(stroke, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
}

QWidget* eq_controls_rule(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(8, 0, 8, 0);
    auto* line = new QWidget(holder);
    line->setFixedSize(1, 16);
    line->setAutoFillBackground(false);
    line->setObjectName(QStringLiteral("eqToolbarRule"));
    row->addWidget(line);
    // Painted by the toolbar (one stroke colour for both appearances' tokens).
    return holder;
}

// A round 46-point face with a caption pair below (the editor's power and CHAIN columns).
QWidget* eq_controls_column(QWidget* parent, EQPaintedButton* button, kit::TextLabel*& state, const QString& caption) {
    auto* column = new QWidget(parent);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    stack->addWidget(button, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    state = new kit::TextLabel(QString(), kit::kitFont(11, QFont::DemiBold), Theme::textPrimary, column);
    state->setAlignment(Qt::AlignCenter);
    auto* cap = new kit::TextLabel(caption, kit::kitFont(8, QFont::DemiBold), Theme::textDim, column);
    cap->setTracking(1.1);
    cap->setAlignment(Qt::AlignCenter);
    texts->addWidget(state, 0, Qt::AlignHCenter);
    texts->addWidget(cap, 0, Qt::AlignHCenter);
    stack->addLayout(texts);
    stack->addStretch(1);
    return column;
}

void eq_controls_panel(QWidget* w, QPainter& p) {
    const ColorScheme scheme = kit::ThemeState::instance().scheme();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(w->rect()), 12, 12);
    p.fillPath(shape, Theme::sink(0.18).resolve(scheme));
    p.setPen(QPen(Theme::stroke.resolve(scheme), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

}  // namespace

// --- EQPaintedButton

EQPaintedButton::EQPaintedButton(QSizeF size, Painter painter, QWidget* parent)
    : kit::KitButtonBase(parent), size_(size), painter_(std::move(painter)), tint_([this](double) { update(); }) {
    setButtonStyle(kit::PlainButtonStyle{});
}

void EQPaintedButton::setSelectedAnimated(bool selected) {
    const bool changed = selected != selected_;
    selected_ = selected;
    if (!tintSet_) {
        tintSet_ = true;
        tint_.jumpTo(selected ? 1.0 : 0.0);
    } else if (changed || tint_.target() != (selected ? 1.0 : 0.0)) {
        tint_.animateTo(selected ? 1.0 : 0.0, kit::Motion::micro);
    }
}

QColor eqBlend(const QColor& from, const QColor& to, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    const auto mix = [k](double a, double b) { return a + (b - a) * k; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

void EQPaintedButton::setLook(QSizeF size, Painter painter) {
    const bool resized = size != size_;
    size_ = size;
    painter_ = std::move(painter);
    lookKey_.reset();
    if (resized) updateGeometry();
    update();
}

void EQPaintedButton::setLook(QSizeF size, const QString& key, Painter painter) {
    if (lookKey_ == key && size == size_) return;
    setLook(size, std::move(painter));
    lookKey_ = key;
}

void EQPaintedButton::paintContent(QPainter& painter, const QRectF& rect) {
    if (painter_) painter_(painter, rect, kit::ThemeState::instance().scheme());
}

// --- EQPlotChooser

EQPlotChooser::EQPlotChooser(const QString& caption, const QString& accessibilityName, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new EQPaintedButton(QSizeF(40, 22), {}, this);
    button_->setAccessibleName(accessibilityName);
    row->addWidget(button_);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(button_->mapToGlobal(QPoint(0, button_->height())));
    });
}

void EQPlotChooser::setOptions(const QStringList& labels, int current, const QString& tooltip) {
    labels_ = labels;
    current_ = current;
    button_->setAccessibleValueText(currentLabel());
    kit::tip(button_, tooltip);
    relook();
}

void EQPlotChooser::relook() {
    const QFont captionFont = eq_controls_font(9, QFont::DemiBold);
    const QFont valueFont = eq_controls_font(10.5, QFont::Black);
    const QFont chevronFont = eq_controls_font(7, QFont::Bold);
    const QString caption = caption_;
    const QString value = currentLabel();
    const double captionW = caption.isEmpty() ? 0.0 : eq_controls_text_width(caption, captionFont);
    const double valueW = eq_controls_text_width(value, valueFont);
    const double chevron = 7.0;
    const double width = 8 + captionW + (caption.isEmpty() ? 0 : 6) + valueW + 6 + chevron + 8;
    button_->setLook(QSizeF(std::ceil(width), 24), caption + QLatin1Char('|') + value, [=](QPainter& p, const QRectF& r, ColorScheme scheme) {
        double x = r.left() + 8;
        if (!caption.isEmpty()) {
            eq_controls_text(p, QRectF(x, r.top(), captionW + 1, r.height()), caption, captionFont,
                             Theme::textDim.resolve(scheme), Qt::AlignLeft | Qt::AlignVCenter);
            x += captionW + 6;
        }
        eq_controls_text(p, QRectF(x, r.top(), valueW + 1, r.height()), value, valueFont,
                         Theme::textPrimary.resolve(scheme), Qt::AlignLeft | Qt::AlignVCenter);
        x += valueW + 6;
        kit::Glyphs::paint(p, QRectF(x, r.center().y() - chevron / 2, chevron, chevron), QStringLiteral("chevron.down"),
                           Theme::textDim.resolve(scheme));
    });
}

QMenu* EQPlotChooser::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (int i = 0; i < labels_.size(); ++i) {
        QAction* item = menu->addAction(labels_[i]);
        item->setCheckable(true);
        item->setChecked(i == current_);
        if (i == current_) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        connect(item, &QAction::triggered, this, [this, i] {
            if (onSelect_) onSelect_(i);
        });
    }
    return menu;
}

// --- EQModeTrack

EQModeTrack::EQModeTrack(const QStringList& labels, const QStringList& tooltips, bool embedded, QWidget* parent)
    : QWidget(parent), labels_(labels), embedded_(embedded) {
    auto* row = new QHBoxLayout(this);
    const int pad = embedded_ ? 0 : 3;
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(3);
    for (int i = 0; i < labels_.size(); ++i) {
        auto* chip = new EQPaintedButton(QSizeF(30, 20), {}, this);
        chip->setButtonStyle(kit::QuietChipButtonStyle{});
        chip->setAccessibleName(labels_[i]);
        if (i < tooltips.size()) kit::tip(chip, tooltips[i]);
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            if (onSelect_) onSelect_(i);
        });
        row->addWidget(chip);
        chips_.push_back(chip);
    }
    relook();
}

void EQModeTrack::setCurrent(int index) {
    if (current_ == index) return;
    current_ = index;
    relook();
}

void EQModeTrack::relook() {
    const QFont font = kit::kitFont(Theme::Typography::control);
    const double padX = embedded_ ? 10 : 11;
    const double padY = embedded_ ? 5 : 6;
    for (int i = 0; i < int(chips_.size()); ++i) {
        const QString text = labels_[i];
        const bool on = i == current_;
        const double w = eq_controls_text_width(text, font) + 2 * padX;
        const double h = QFontMetricsF(font).height() + 2 * padY;
        chips_[std::size_t(i)]->setSelectedTrait(on);
        chips_[std::size_t(i)]->setLook(QSizeF(std::ceil(w), std::ceil(h)), text + (on ? QStringLiteral("|on") : QStringLiteral("|off")),
                                        [=](QPainter& p, const QRectF& r, ColorScheme scheme) {
            const QColor tint = on ? Theme::accent.withAlpha(0.2).toQColor() : QColor(Qt::transparent);
            const QColor stroke = on ? Theme::accent.withAlpha(0.55).toQColor() : QColor(Qt::transparent);
            eq_controls_capsule(p, r, tint, stroke);
            eq_controls_text(p, r, text, font, Theme::textPrimary.resolve(scheme));
        });
    }
}

void EQModeTrack::paintEvent(QPaintEvent*) {
    if (embedded_) return;
    QPainter p(this);
    const ColorScheme scheme = kit::ThemeState::instance().scheme();
    eq_controls_capsule(p, QRectF(rect()), Theme::sink(0.25).resolve(scheme), Theme::stroke.resolve(scheme));
}

// --- EQPlotToolbar

EQPlotToolbar::EQPlotToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("eqPlotToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(0);
    routing_ = new EQPlotChooser(QStringLiteral("Routing"), QStringLiteral("Routing"), this);
    phase_ = new EQPlotChooser(QStringLiteral("Phase"), QStringLiteral("Phase"), this);
    toggle_ = new EQPaintedButton(QSizeF(90, 24), {}, this);
    toggle_->setAccessibleName(QStringLiteral("Tone spectrum analyzer"));
    modeGroup_ = new QWidget(this);
    auto* group = new QHBoxLayout(modeGroup_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    group->addWidget(eq_controls_rule(modeGroup_));
    QStringList labels, tips;
    for (const auto& [mode, label] : analyzerModeOptions()) {
        labels << label;
        tips << analyzerModeTooltip(mode);
    }
    track_ = new EQModeTrack(labels, tips, true, modeGroup_);
    group->addWidget(track_);
    modeGroup_->setGraphicsEffect(new QGraphicsOpacityEffect(modeGroup_));
    row->addWidget(routing_);
    row->addWidget(eq_controls_rule(this));
    row->addWidget(phase_);
    row->addWidget(eq_controls_rule(this));
    row->addWidget(toggle_);
    row->addWidget(modeGroup_);

    routing_->setOnSelect([this](int i) {
        if (onRouting) onRouting(routingOptions().at(std::size_t(i)).first);
    });
    phase_->setOnSelect([this](int i) {
        if (onPhase) onPhase(phaseOptions().at(std::size_t(i)).first);
    });
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (onToggleAnalyzer) onToggleAnalyzer();
    });
    track_->setOnSelect([this](int i) {
        if (onAnalyzerMode) onAnalyzerMode(analyzerModeOptions().at(std::size_t(i)).first);
    });
    kit::repaintOnThemeChange(this);
    setValues(model::EQScopeRoutingMode::stereo, model::EQPhaseMode::minimum, true, playback::EQAnalyzerMode::post);
}

void EQPlotToolbar::setValues(model::EQScopeRoutingMode routing, model::EQPhaseMode phase, bool analyzerEnabled,
                              playback::EQAnalyzerMode mode) {
    QStringList labels;
    int current = 0;
    const auto routings = routingOptions();
    for (int i = 0; i < int(routings.size()); ++i) {
        labels << routings[std::size_t(i)].second;
        if (routings[std::size_t(i)].first == routing) current = i;
    }
    routing_->setOptions(labels, current, routingTooltip(routing));
    labels.clear();
    current = 0;
    const auto phases = phaseOptions();
    for (int i = 0; i < int(phases.size()); ++i) {
        labels << phases[std::size_t(i)].second;
        if (phases[std::size_t(i)].first == phase) current = i;
    }
    phase_->setOptions(labels, current, phaseTooltip(phase));

    analyzerOn_ = analyzerEnabled;
    const bool on = analyzerEnabled;
    const QFont symbolFont = eq_controls_font(9, QFont::Bold);
    const QFont captionFont = eq_controls_font(9, QFont::DemiBold);
    const QFont valueFont = eq_controls_font(10.5, QFont::Black);
    const QString caption = QStringLiteral("Analyzer");
    const QString value = on ? QStringLiteral("On") : QStringLiteral("Off");
    const QString symbol = on ? QStringLiteral("waveform.path.ecg") : QStringLiteral("waveform.slash");
    const double captionW = eq_controls_text_width(caption, captionFont);
    const double valueW = eq_controls_text_width(QStringLiteral("Off"), valueFont);
    const double width = 8 + 10 + 6 + captionW + 6 + valueW + 8;
    toggle_->setLook(QSizeF(std::ceil(width), 24), value, [=](QPainter& p, const QRectF& r, ColorScheme scheme) {
        const QColor fill = on ? Theme::positive.resolve(scheme) : Theme::lift(0.04).resolve(scheme);
        QColor f = fill;
        if (on) f.setAlphaF(0.1 * fill.alphaF());
        QColor stroke = on ? Theme::positive.resolve(scheme) : Theme::stroke.resolve(scheme);
        if (on) stroke.setAlphaF(0.3 * stroke.alphaF());
        eq_controls_capsule(p, r, f, stroke);
        double x = r.left() + 8;
        kit::Glyphs::paint(p, QRectF(x, r.center().y() - 5, 10, 10), symbol, Theme::textDim.resolve(scheme));
        x += 16;
        eq_controls_text(p, QRectF(x, r.top(), captionW + 1, r.height()), caption, captionFont,
                         Theme::textDim.resolve(scheme), Qt::AlignLeft | Qt::AlignVCenter);
        x += captionW + 6;
        eq_controls_text(p, QRectF(x, r.top(), valueW + 2, r.height()), value, valueFont,
                         (on ? Theme::positive : Theme::textPrimary).resolve(scheme), Qt::AlignLeft | Qt::AlignVCenter);
    });
    toggle_->setAccessibleValueText(value);
    toggle_->setProperty("velmarSymbol", symbol);
    kit::tip(toggle_, analyzerSwitchTooltip(on));

    int modeIndex = 0;
    const auto modes = analyzerModeOptions();
    for (int i = 0; i < int(modes.size()); ++i) {
        if (modes[std::size_t(i)].first == mode) modeIndex = i;
    }
    track_->setCurrent(modeIndex);
    modeGroup_->setEnabled(on);
    static_cast<QGraphicsOpacityEffect*>(modeGroup_->graphicsEffect())->setOpacity(on ? 1.0 : 0.38);
    for (int i = 0; i < track_->count(); ++i) {
        track_->chip(i)->setDisabledReason(on ? std::nullopt : std::optional<QString>(ANALYZER_MODE_DISABLED_REASON));
    }
}

double EQPlotToolbar::modeGroupOpacity() const {
    return static_cast<QGraphicsOpacityEffect*>(modeGroup_->graphicsEffect())->opacity();
}

void EQPlotToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ColorScheme scheme = kit::ThemeState::instance().scheme();
    const bool light = scheme == ColorScheme::light;
    const QColor fill = light ? QColor::fromRgbF(0.97f, 0.96f, 0.99f, 1.0f) : QColor::fromRgbF(0, 0, 0, 0.55f);
    eq_controls_capsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fill, Theme::stroke.resolve(scheme));
    // The rules between the groups.
    const QColor rule = Theme::stroke.resolve(scheme);
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("eqToolbarRule"))) {
        if (!line->isVisibleTo(this)) continue;
        const QRect r(line->mapTo(this, QPoint(0, 0)), line->size());
        p.fillRect(r, rule);
    }
}

// --- TonalBandEditor

TonalBandEditor::TonalBandEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tonalBandEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    dot_ = new QWidget(this);
    dot_->setFixedSize(8, 8);
    label_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    label_->setTracking(0.55);
    label_->setMinimumScale(1.0);
    type_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Black), Theme::textDim, this);
    header->addWidget(dot_);
    header->addWidget(label_);
    header->addWidget(type_);
    header->addStretch(1);
    column->addLayout(header);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    power_ = new EQPaintedButton(QSizeF(46, 46), {}, this);
    chain_ = new EQPaintedButton(QSizeF(46, 46), {}, this);
    freq_ = new kit::Knob(QStringLiteral("FREQ"), 0.5, QString(), 46, this);
    gain_ = new kit::Knob(QStringLiteral("GAIN"), 0.5, QString(), 46, this);
    q_ = new kit::Knob(QStringLiteral("Q / WIDTH"), 0.5, QString(), 46, this);
    gain_->setResetValue(0.5);
    gain_->setEntry(kit::KnobValueScale::linear(-24, 24, "dB", 1));
    q_->setEntry(kit::KnobValueScale::logarithmic(0.3, 100, "Q", 2));
    kit::tip(freq_, QStringLiteral("Centre frequency of this node. Double-click to restore its default."));
    kit::tip(gain_, QStringLiteral("Boost or cut this node, up to \u00b124 dB. Double-click to flatten."));
    kit::tip(q_, QStringLiteral("Width of this node. Higher Q is narrower. \u2325-drag the node vertically to set the "
                                "same value. Double-click to restore the default width."));
    QWidget* powerColumn = eq_controls_column(this, power_, powerState_, QStringLiteral("BAND"));
    QWidget* chainColumn = eq_controls_column(this, chain_, chainState_, QStringLiteral("CHAIN"));
    kit::tip(chainColumn,
             QStringLiteral("Where this node sits relative to the compressor. Pre is the normal choice and the default: "
                            "the compressor responds to the move, which is what makes the chain cohere. Use Post for a "
                            "move you do NOT want driving the compressor, such as an air lift that would otherwise "
                            "duck on cymbals, for example. Smart Analysis always chooses Pre."));
    powerColumn->setObjectName(QStringLiteral("tonalBandPowerColumn"));
    for (QWidget* w : {powerColumn, static_cast<QWidget*>(freq_), static_cast<QWidget*>(gain_),
                       static_cast<QWidget*>(q_), chainColumn}) {
        controls->addWidget(w, 1, Qt::AlignTop | Qt::AlignHCenter);
    }
    column->addLayout(controls);

    for (kit::Knob* knob : {freq_, gain_, q_}) {
        connect(knob, &kit::Knob::editStarted, this, [this] {
            if (onBeginEdit) onBeginEdit();
        });
    }
    connect(freq_, &kit::Knob::valueEdited, this, [this](double p) {
        write([p](EQBandParam& b) { b.freq = tonalFreqFromPosition(b.type, p); });
    });
    connect(gain_, &kit::Knob::valueEdited, this, [this](double p) {
        write([p](EQBandParam& b) { b.gain = tonalGainFromPosition(p); });
    });
    connect(q_, &kit::Knob::valueEdited, this, [this](double p) {
        write([p](EQBandParam& b) { b.q = tonalQFromPosition(p); });
    });
    connect(power_, &QAbstractButton::clicked, this, &TonalBandEditor::togglePower);
    connect(chain_, &QAbstractButton::clicked, this, &TonalBandEditor::toggleChain);
    kit::repaintOnThemeChange(this);
    hide();
}

void TonalBandEditor::write(const std::function<void(EQBandParam&)>& change) {
    if (!index_ || *index_ >= bands_.size()) return;
    std::vector<EQBandParam> next = bands_;
    change(next[*index_]);
    bands_ = next;
    if (setBands) setBands(std::move(next));
}

void TonalBandEditor::togglePower() {
    if (!index_) return;
    if (onBeginEdit) onBeginEdit();
    write([](EQBandParam& b) { b.enabled = !b.enabled; });
    relook();
}

void TonalBandEditor::toggleChain() {
    if (!index_) return;
    if (onBeginEdit) onBeginEdit();
    write([](EQBandParam& b) {
        b.placement = b.effectivePlacement() == model::EQBandPlacement::pre ? model::EQBandPlacement::post
                                                                            : model::EQBandPlacement::pre;
    });
    relook();
}

void TonalBandEditor::setBand(const std::vector<EQBandParam>& bands, std::optional<std::size_t> index,
                              const std::optional<std::vector<EQBandParam>>& smart) {
    // The same bands again (the host's refresh after an edit): the knobs and buttons show them.
    const bool sameIndex = index && *index < bands.size() ? index_ && *index_ == *index : !index_;
    const auto sameSmart = [&] {
        if (smart.has_value() != smart_.has_value()) return false;
        return !smart || sameEQBands(*smart, *smart_);
    };
    if (applied_ && sameIndex && sameEQBands(bands, bands_) && sameSmart()) return;
    applied_ = true;
    smart_ = smart;
    bands_ = bands;
    index_ = index && *index < bands_.size() ? index : std::nullopt;
    setVisible(index_.has_value());
    if (!index_) return;
    const EQBandParam& band = bands_[*index_];
    const auto range = tonalFreqRange(band.type).value_or(std::pair{20.0, 20000.0});
    // A new entry scale lays the knob out again, which asks the whole scrolled list for a new
    // layout: only when the band's type moves it, not with each step of a drag.
    if (freqEntryRange_ != range) {
        freq_->setEntry(kit::KnobValueScale::logarithmic(range.first, range.second, "Hz", 0));
        freqEntryRange_ = range;
    }
    freq_->setResetValue(tonalFreqResetPosition(band));
    q_->setResetValue(tonalQResetPosition(band.type));
    if (!freq_->dragging()) freq_->setValue(tonalFreqPosition(band.type, band.freq));
    if (!gain_->dragging()) gain_->setValue(tonalGainPosition(band.gain));
    if (!q_->dragging()) q_->setValue(tonalQPosition(band.effectiveQ()));
    freq_->setDisplay(formatFreq(band.freq));
    gain_->setDisplay(formatGain(band.gain));
    q_->setDisplay(formatQ(band.effectiveQ()));
    // A knob repaints for any marker it is handed: only those that moved.
    const std::pair<kit::Knob*, std::optional<double>> markers[] = {
        {freq_, tonalFreqMarker(band, smart)}, {gain_, tonalGainMarker(band, smart)}, {q_, tonalQMarker(band, smart)}};
    for (const auto& [knob, marker] : markers)
        if (knob->smartMarker() != marker) knob->setSmartMarker(marker);
    relook();
}

QString TonalBandEditor::labelText() const { return label_->text(); }
QString TonalBandEditor::typeText() const { return type_->text(); }
QString TonalBandEditor::powerText() const { return powerState_->text(); }
QString TonalBandEditor::chainText() const { return chainState_->text(); }

void TonalBandEditor::relook() {
    if (!index_) return;
    const EQBandParam& band = bands_[*index_];
    label_->setText(QString::fromStdString(band.label()).toUpper());
    type_->setText(tonalTypeName(band.type));
    const kit::Rgba color = eqNodePalette(band.id).color;
    if (dot_->property("velmarNodeColor").value<QColor>() != color.toQColor()) {
        dot_->setProperty("velmarNodeColor", color.toQColor());
        dot_->update();
    }
    const bool on = band.enabled;
    const QString name = QString::fromStdString(band.label());
    power_->setAccessibleName(name + QStringLiteral(" band"));
    power_->setAccessibleValueText(on ? QStringLiteral("On") : QStringLiteral("Bypassed"));
    power_->setAccessibleDescription(on ? QStringLiteral("Bypasses this node while preserving its settings.")
                                        : QStringLiteral("Restores this node with its preserved settings."));
    powerState_->setText(on ? QStringLiteral("On") : QStringLiteral("Bypassed"));
    if (QWidget* column = findChild<QWidget*>(QStringLiteral("tonalBandPowerColumn"))) {
        kit::tip(column, on ? QStringLiteral("Remove this node from the circuit while keeping its settings.")
                            : QStringLiteral("Turn this node back on. Frequency, gain, and width are preserved."));
    }
    power_->setLook(QSizeF(46, 46), on ? QStringLiteral("on") : QStringLiteral("off"), [on](QPainter& p, const QRectF& r, ColorScheme scheme) {
        p.setRenderHint(QPainter::Antialiasing);
        const std::array<QColor, 3> face = Theme::knobFace(scheme);
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0, face[0]);
        gradient.setColorAt(0.5, face[1]);
        gradient.setColorAt(1, face[2]);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(r);
        QColor ring = on ? Theme::positive.resolve(scheme) : Theme::stroke.resolve(scheme);
        if (on) ring.setAlphaF(0.55 * ring.alphaF());
        p.setPen(QPen(ring, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(0.6, 0.6, -0.6, -0.6));
        kit::Glyphs::paint(p, QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18),
                           on ? QStringLiteral("power.circle.fill") : QStringLiteral("power.circle"),
                           (on ? Theme::positive : Theme::textDim).resolve(scheme));
    });
    const bool post = band.effectivePlacement() == model::EQBandPlacement::post;
    chainState_->setText(post ? QStringLiteral("Post") : QStringLiteral("Pre"));
    chain_->setAccessibleName(QStringLiteral("Chain"));
    chain_->setAccessibleValueText(post ? QStringLiteral("Post") : QStringLiteral("Pre"));
    chain_->setLook(QSizeF(46, 46), post ? QStringLiteral("post") : QStringLiteral("pre"), [post](QPainter& p, const QRectF& r, ColorScheme scheme) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::chipFill.resolve(scheme));
        p.drawEllipse(r);
        QColor ring = post ? Theme::accent.withAlpha(0.55).toQColor() : Theme::stroke.resolve(scheme);
        p.setPen(QPen(ring, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(0.6, 0.6, -0.6, -0.6));
        eq_controls_text(p, r, post ? QStringLiteral("POST") : QStringLiteral("PRE"), eq_controls_font(10, QFont::Black),
                         post ? Theme::accent.toQColor() : Theme::textPrimary.resolve(scheme));
    });
}

void TonalBandEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    eq_controls_panel(this, p);
    if (!dot_->isVisible()) return;
    const QColor color = dot_->property("velmarNodeColor").value<QColor>();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(dot_->geometry()));
}

// --- FilterControlRow

FilterControlRow::FilterControlRow(const QString& label, double minFreq, double maxFreq, QWidget* parent)
    : QWidget(parent), label_(label), minFreq_(minFreq), maxFreq_(maxFreq) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 7, 9, 7);
    row->setSpacing(12);
    pill_ = new EQPaintedButton(QSizeF(80, 26), {}, this);
    pill_->setAccessibleName(label_);
    slider_ = new kit::MiniSlider(0.0, this);
    slider_->setValueText([this](double) { return formatFreq(band_.freq); });
    readout_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Bold), kit::AdaptiveColor{Theme::accent, Theme::accent}, this);
    readout_->setTabularDigits(true);
    readout_->setFixedWidth(72);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    badge_ = new EQPaintedButton(QSizeF(28, 22), {}, this);
    row->addWidget(pill_);
    row->addWidget(slider_, 1);
    row->addWidget(readout_);
    row->addWidget(badge_);
    connect(pill_, &QAbstractButton::clicked, this, &FilterControlRow::togglePower);
    connect(badge_, &QAbstractButton::clicked, this, &FilterControlRow::cycleScope);
    connect(slider_, &kit::MiniSlider::editStarted, this, [this] {
        if (onBeginEdit) onBeginEdit();
    });
    connect(slider_, &kit::MiniSlider::valueEdited, this, [this](double p) {
        band_.freq = filterFreqFromPosition(p, minFreq_, maxFreq_);
        if (setBandValue) setBandValue(band_);
        relook();
    });
    kit::repaintOnThemeChange(this);
    relook();
}

void FilterControlRow::setBand(const EQBandParam& band, bool showsScope) {
    // The same band again (the host's refresh after an edit) shows as it is.
    if (applied_ && showsScope == showsScope_ && sameEQBand(band, band_)) return;
    applied_ = true;
    band_ = band;
    showsScope_ = showsScope;
    relook();
}

void FilterControlRow::togglePower() {
    if (onBeginEdit) onBeginEdit();
    band_.enabled = !band_.enabled;
    if (setBandValue) setBandValue(band_);
    relook();
}

void FilterControlRow::cycleScope() {
    if (onBeginEdit) onBeginEdit();
    band_.scope = nextFilterScope(band_.scope);
    if (setBandValue) setBandValue(band_);
    relook();
}

void FilterControlRow::moveSlider(double position) {
    if (onBeginEdit) onBeginEdit();
    band_.freq = filterFreqFromPosition(position, minFreq_, maxFreq_);
    if (setBandValue) setBandValue(band_);
    relook();
}

double FilterControlRow::sliderOpacity() const {
    const auto* effect = static_cast<QGraphicsOpacityEffect*>(slider_->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QString FilterControlRow::readout() const { return readout_->text(); }

void FilterControlRow::relook() {
    const bool on = band_.enabled;
    if (!slider_->dragging()) slider_->setValue(filterSliderPosition(band_.freq, minFreq_, maxFreq_));
    slider_->setEnabled(on);
    // Faded only while off: an opacity effect at full strength would still reroute its painting.
    if (on && slider_->graphicsEffect()) {
        slider_->setGraphicsEffect(nullptr);
    } else if (!on && !slider_->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(slider_);
        fade->setOpacity(0.3);
        slider_->setGraphicsEffect(fade);
    }
    readout_->setText(formatFreq(band_.freq));
    readout_->setColor(on ? kit::AdaptiveColor{Theme::accent, Theme::accent} : Theme::textDim);

    const QFont font = eq_controls_font(10, QFont::Black, 0.7);
    const QString label = label_;
    const double textW = eq_controls_text_width(label, font);
    pill_->setAccessibleValueText(on ? QStringLiteral("On") : QStringLiteral("Off"));
    pill_->setLook(QSizeF(std::ceil(10 + 7 + 7 + textW + 10), 26), label + (on ? QStringLiteral("|on") : QStringLiteral("|off")),
                   [=](QPainter& p, const QRectF& r, ColorScheme scheme) {
        const QColor fill = Theme::lift(on ? 0.07 : 0.035).resolve(scheme);
        const QColor stroke = on ? Theme::accent.withAlpha(0.25).toQColor() : Theme::stroke.resolve(scheme);
        eq_controls_capsule(p, r, fill, stroke);
        const QRectF dot(r.left() + 10, r.center().y() - 3.5, 7, 7);
        p.setPen(Qt::NoPen);
        if (on) {
            p.setBrush(Theme::accent.withAlpha(0.25).toQColor());
            p.drawEllipse(dot.adjusted(-3, -3, 3, 3));
        }
        p.setBrush(on ? Theme::accent.toQColor() : Theme::lift(0.16).resolve(scheme));
        p.drawEllipse(dot);
        eq_controls_text(p, QRectF(dot.right() + 7, r.top(), textW + 2, r.height()), label, font,
                         (on ? Theme::textPrimary : Theme::textDim).resolve(scheme), Qt::AlignLeft | Qt::AlignVCenter);
    });

    badge_->setVisible(showsScope_);
    const std::optional<model::EQScopeMode> scope = band_.scope;
    const QString text = filterScopeBadge(scope);
    badge_->setAccessibleName(label_ + QStringLiteral(" scope"));
    badge_->setAccessibleValueText(text);
    kit::tip(badge_, filterScopeTooltip(scope));
    const QFont badgeFont = eq_controls_font(9, QFont::Black);
    const double badgeW = eq_controls_text_width(text, badgeFont) + 14;
    badge_->setLook(QSizeF(std::ceil(badgeW), 22), text + QLatin1Char('|') + QString::number(scope ? static_cast<int>(*scope) : -1),
                    [=](QPainter& p, const QRectF& r, ColorScheme scheme) {
        QColor color = Theme::positive.resolve(scheme);
        if (scope == model::EQScopeMode::mid) color = QColor::fromRgbF(0.35f, 0.7f, 1.0f, 1.0f);
        if (scope == model::EQScopeMode::side) color = Theme::accent.toQColor();
        QColor stroke = color;
        stroke.setAlphaF(0.55);
        eq_controls_capsule(p, r, Theme::chipFill.resolve(scheme), stroke, 0.8);
        eq_controls_text(p, r, text, badgeFont, color);
    });
}

void FilterControlRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    eq_controls_panel(this, p);
}

}  // namespace velmar::ui::tone
