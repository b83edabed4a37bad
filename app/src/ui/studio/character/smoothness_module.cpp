#include "ui/studio/character/smoothness_module.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "model/processing/soothe_starting_point.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/processor_bypass_chip.h"
#include "ui/studio/character/character_rules.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/studio/character/frequency_strips.h"
#include "ui/studio/character/panel_rules.h"

namespace velmar::ui::studio::character {

using kit::Theme;

namespace {

const QString kSmoothnessTitle = QStringLiteral("Smoothness");
constexpr double SMOOTHNESS_DEFAULT_DEPTH_POSITION = 8.0 / 11.0;  // 9.0 dB

kit::TextLabel* smoothnessSectionLabel(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A knob tile: the dial beside its caption, the detail as the tile's tip.
QWidget* smoothnessKnobTile(kit::Knob* knob, const QString& caption, const QString& detail, QWidget* parent) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    knob->setParent(content);
    knob->setMinimumWidth(96);
    line->addWidget(knob, 0, Qt::AlignVCenter);
    auto* text = new kit::TextLabel(caption, kit::kitFont(11, QFont::DemiBold), Theme::textPrimary, content);
    text->setWrapping(true);
    line->addWidget(text, 1, Qt::AlignVCenter | Qt::AlignLeft);
    QWidget* tile = characterControlTile(content, 108, parent);
    kit::tip(tile, detail);
    return tile;
}

}  // namespace

// ---- The choice card ----

SmoothnessModeCard::SmoothnessModeCard(const QString& title, const QString& systemImage, std::vector<Option> options,
                                       const QString& selection, std::function<QString(const QString&)> detail,
                                       std::function<QString(const QString&)> optionTooltip, QWidget* parent)
    : kit::ModuleSurface(12.0, Theme::moduleFill, parent), detailOf_(std::move(detail)) {
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(7);
    auto* symbol = new kit::GlyphView(systemImage, 11, kit::AdaptiveColor{Theme::accent, Theme::accent}, this);
    symbol->setFixedWidth(16);
    heading->addWidget(symbol);
    heading->addWidget(smoothnessSectionLabel(title, this));
    heading->addStretch(1);
    column->addLayout(heading);
    std::vector<kit::PillSelector::Option> pills;
    for (const Option& o : options) pills.push_back({QVariant(o.value), o.label});
    selector_ = new kit::PillSelector(
        std::move(pills), QVariant(selection), 3,
        [optionTooltip](const QVariant& v) -> std::optional<QString> { return optionTooltip(v.toString()); }, this);
    // Room for "Balanced" and "Linked" whole.
    selector_->setMinimumWidth(250);
    column->addWidget(selector_, 0, Qt::AlignLeft);
    detail_ = new kit::TextLabel(detailOf_(selection), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    detail_->setWrapping(true);
    column->addWidget(detail_);
    column->addStretch(1);
    connect(selector_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& v) {
        detail_->setText(detailOf_(v.toString()));
        Q_EMIT chosen(v.toString());
    });
}

void SmoothnessModeCard::setSelection(const QString& value) {
    if (selector_->selection().toString() != value) selector_->setSelection(QVariant(value));
    const QString text = detailOf_(value);
    if (detail_->text() != text) detail_->setText(text);
}

QString SmoothnessModeCard::selection() const { return selector_->selection().toString(); }
QString SmoothnessModeCard::detail() const { return detail_->text(); }

// ---- Starting points ----

SootheStartingPointChip::SootheStartingPointChip(const QString& id, const QString& title, const QString& range,
                                                 QWidget* parent)
    : kit::KitButtonBase(parent), id_(id), title_(title), range_(range) {
    setAccessibleName(title);
    kit::repaintOnThemeChange(this);
}

void SootheStartingPointChip::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

QSizeF SootheStartingPointChip::contentSize() const {
    const double t = QFontMetricsF(kit::kitFont(Theme::Typography::control)).horizontalAdvance(title_);
    const double r = QFontMetricsF(kit::kitFont(9.5, QFont::Bold)).horizontalAdvance(range_);
    return {t + 6 + r + 22, 30};
}

void SootheStartingPointChip::paintContent(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    p.fillPath(capsule, active_ ? Theme::accent.withAlpha(0.2).toQColor() : Theme::chipFill.resolve());
    p.strokePath(capsule, QPen(active_ ? Theme::accent.withAlpha(0.55).toQColor() : Theme::idleChipStroke.resolve(), 1.0));
    const QFont titleFont = kit::kitFont(Theme::Typography::control);
    QFont rangeFont = kit::kitFont(9.5, QFont::Bold);
    const double t = QFontMetricsF(titleFont).horizontalAdvance(title_);
    const QRectF inner = r.adjusted(11, 0, -11, 0);
    p.setFont(titleFont);
    p.setPen(Theme::textPrimary.resolve());
    p.drawText(QRectF(inner.left(), inner.top(), t + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(rangeFont);
    p.setPen((active_ ? Theme::textSecondary : Theme::textDim).resolve());
    p.drawText(QRectF(inner.left() + t + 6, inner.top(), inner.right() - inner.left() - t - 6, inner.height()),
               Qt::AlignLeft | Qt::AlignVCenter, range_);
}

SootheStartingPointsRow::SootheStartingPointsRow(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("sootheStartingPoints"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(smoothnessSectionLabel(QStringLiteral("STARTING POINT"), this));
    for (const model::SootheStartingPoint& point : model::SootheStartingPoint::all()) {
        auto* chip = new SootheStartingPointChip(qs(point.id), qs(point.title), qs(point.rangeLabel), this);
        kit::tip(chip, sootheStartingPointTooltip(qs(point.tip)));
        const std::string id(point.id);
        connect(chip, &QAbstractButton::clicked, this, [this, id] { model_.applySoothePreset(id); });
        chips_.push_back(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::sootheMode:
        case settings::Prop::sootheResponse:
        case settings::Prop::sootheLowHz:
        case settings::Prop::sootheHighHz:
        case settings::Prop::sootheSelectivity:
        case settings::Prop::sootheStereo:
        case settings::Prop::sootheMaxReductionDB: refresh(); break;
        default: break;
        }
    });
    refresh();
}

SootheStartingPointChip* SootheStartingPointsRow::chip(const QString& id) const {
    for (SootheStartingPointChip* c : chips_)
        if (c->id() == id) return c;
    return nullptr;
}

void SootheStartingPointsRow::refresh() {
    const std::optional<std::string> active = model_.matchingSootheStartingPointId();
    for (SootheStartingPointChip* c : chips_) c->setActive(active && QString::fromStdString(*active) == c->id());
}

// ---- The band-solo chip ----

SmoothnessSoloChip::SmoothnessSoloChip(QWidget* parent) : kit::KitButtonBase(parent) {
    setObjectName(QStringLiteral("smoothnessSoloChip"));
    setAccessibleName(QStringLiteral("Band solo"));
    kit::tip(this, QStringLiteral("Soloing one detector band. Click to hear the whole mix again, or click another bar "
                                  "to move the solo. Monitoring only; never exported."));
    kit::repaintOnThemeChange(this);
}

void SmoothnessSoloChip::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

QSizeF SmoothnessSoloChip::contentSize() const {
    return {QFontMetricsF(kit::kitFont(Theme::Typography::control)).horizontalAdvance(text_) + 22 + 17, 30};
}

void SmoothnessSoloChip::paintContent(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    p.fillPath(capsule, Theme::accent.withAlpha(0.18).toQColor());
    p.strokePath(capsule, QPen(Theme::stroke.resolve(), 1.0));
    const QColor ink = Theme::textPrimary.resolve();
    kit::Glyphs::paint(p, QRectF(r.left() + 11, r.center().y() - 5.5, 11, 11), QStringLiteral("headphones"), ink);
    p.setPen(ink);
    p.setFont(kit::kitFont(Theme::Typography::control));
    p.drawText(r.adjusted(11 + 17, 0, -11, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// ---- The live readout ----

SmoothnessLiveReadout::SmoothnessLiveReadout(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("smoothnessLiveReadout"));
    kit::tip(this, QStringLiteral("Live Smoothness gain reduction. Mastering moves are often subtle; 0.5\u20132 dB is "
                                  "meaningful."));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QFont big = kit::kitFont(18, QFont::Black);
    value_ = new kit::TextLabel(QStringLiteral("\u2014"), big, Theme::textDim, this);
    value_->setTabularDigits(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The widest reading reserves the width, so the row stays still while the value moves.
    value_->setMinimumWidth(int(std::ceil(QFontMetricsF(big).horizontalAdvance(QStringLiteral("\u221212.0")))) + 2);
    row->addWidget(value_, 0, Qt::AlignBaseline);
    row->addWidget(new kit::TextLabel(QStringLiteral("dB GR"), kit::kitFont(9, QFont::Black), Theme::textDim, this), 0,
                   Qt::AlignBaseline);
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    connect(&engine.monitoring(), &playback::MonitoringControls::sootheGRMeterDBChanged, this, [this] { refresh(); });
    connect(&engine, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refresh(); });
    refresh();
}

QString SmoothnessLiveReadout::text() const { return value_->text(); }

void SmoothnessLiveReadout::refresh() {
    ++refreshes_;
    const settings::SettingsStore& s = model_.settings();
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    const SmoothnessLiveReading r =
        smoothnessLiveReading(s.smoothnessEnabled(), s.soothe(), engine.isPlaying(), engine.monitoring().sootheGRMeterDB());
    if (value_->text() != r.text) value_->setText(r.text);
    if (r.warn != warn_ || refreshes_ == 1) {
        warn_ = r.warn;
        value_->setColor(warn_ ? Theme::Semantic::warningInk : Theme::textDim);
    }
}

// ---- The panel ----

SmoothnessModule::SmoothnessModule(document::AppModel& model, main::MainWindowState& state, QWidget* modeSelector,
                                   QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("smoothnessModule"));
    setAccessibleName(kSmoothnessTitle);
    settings::SettingsStore& store = model_.settings();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 8, 0, 8);
    column_->setSpacing(16);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = smoothnessSectionLabel(QStringLiteral("SMOOTHNESS"), this);
    title->setMinimumHeight(36);
    const QString hint = QStringLiteral("Tames ringing peaks inside the range you set");
    kit::tip(title, hint);
    title->setAccessibleDescription(hint);
    header->addWidget(title);
    header->addStretch(1);
    header->addSpacing(8);
    if (modeSelector) {
        modeSelector->setParent(this);
        header->addWidget(modeSelector);
    }
    header->addStretch(1);
    header->addSpacing(8);
    solo_ = new SmoothnessSoloChip(this);
    connect(solo_, &QAbstractButton::clicked, this, [this] { model_.settings().setSootheSoloBand(std::nullopt); });
    header->addWidget(solo_);
    listen_ = new kit::ListenChip(store.sootheDeltaListen(), false, false, false, std::nullopt, this);
    listen_->setObjectName(QStringLiteral("smoothnessListen"));
    kit::tip(listen_, QStringLiteral("Hear only what Smoothness is removing. If that sounds like music rather than a "
                                     "ring, the amount is too high. Monitoring only; never exported."));
    connect(listen_, &QAbstractButton::clicked, this,
            [this] { model_.toggleRealtimeDelta(model::AuditionTarget::smoothness); });
    header->addWidget(listen_);
    bypass_ = main::processorBypassChip(model_, kSmoothnessTitle, store.smoothnessEnabled(), [this] { toggleBypass(); }, this);
    bypass_->setObjectName(QStringLiteral("smoothnessBypass"));
    header->addWidget(bypass_);
    column_->addLayout(header);

    // Detection and the live reduction.
    detectionRow_ = new QHBoxLayout;
    detectionRow_->setSpacing(16);
    auto* detection = new QWidget(this);
    detection->setMaximumWidth(340);
    auto* detectionColumn = new QVBoxLayout(detection);
    detectionColumn->setContentsMargins(0, 0, 0, 0);
    detectionColumn->setSpacing(6);
    detectionColumn->addWidget(smoothnessSectionLabel(QStringLiteral("DETECTION"), detection));
    detection_ = new kit::PillSelector(
        {{QVariant(QStringLiteral("gentle")), QStringLiteral("Gentle")},
         {QVariant(QStringLiteral("balanced")), QStringLiteral("Balanced")},
         {QVariant(QStringLiteral("deep")), QStringLiteral("Deep")}},
        QVariant(QString::fromStdString(store.sootheMode())), 3,
        [](const QVariant& v) -> std::optional<QString> { return smoothnessDetectionTooltip(v.toString()); }, detection);
    detection_->setObjectName(QStringLiteral("smoothnessDetection"));
    detection_->setAccessibleName(QStringLiteral("Detection"));
    // Room for "Balanced" whole beside the other two.
    detection_->setMinimumWidth(250);
    detectionColumn->addWidget(detection_);
    connect(detection_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& v) {
        const std::string mode = v.toString().toStdString();
        if (mode == model_.settings().sootheMode()) return;
        model_.checkpoint();
        model_.settings().setSootheMode(mode);
    });
    detectionRow_->addWidget(detection, 0, Qt::AlignBottom);
    detectionRow_->addStretch(1);
    detectionRow_->addSpacing(8);
    auto* live = new QVBoxLayout;
    live->setSpacing(3);
    live->addWidget(smoothnessSectionLabel(QStringLiteral("LIVE REDUCTION"), this), 0, Qt::AlignRight);
    readout_ = new SmoothnessLiveReadout(model_, this);
    live->addWidget(readout_, 0, Qt::AlignRight);
    detectionRow_->addLayout(live);
    column_->addLayout(detectionRow_);

    // Focus range and the activity strip.
    auto* focus = new QHBoxLayout;
    focus->addWidget(smoothnessSectionLabel(QStringLiteral("FOCUS RANGE"), this));
    focus->addStretch(1);
    focus->addWidget(new kit::TextLabel(QStringLiteral("Drag the handles to target ringing frequencies"),
                                        kit::kitFont(Theme::Typography::supporting), Theme::textDim, this));
    column_->addLayout(focus);
    strip_ = new SmoothnessActivityStrip(model_, state, this);
    column_->addWidget(strip_);

    // Dials.
    auto* amount = new kit::Knob(QStringLiteral("SMOOTH"), 0.0, QStringLiteral("OFF"), 64);
    amount->setResetValue(0.0);
    amount->setEntry(kit::KnobValueScale::squaredPercent());
    kit::tip(amount, QStringLiteral("How hard Smoothness digs into ringing peaks inside the focus range."));
    auto* depth = new kit::Knob(QStringLiteral("MAX DEPTH"), SMOOTHNESS_DEFAULT_DEPTH_POSITION, QStringLiteral("9.0 dB"), 64);
    depth->setResetValue(SMOOTHNESS_DEFAULT_DEPTH_POSITION);
    depth->setEntry(kit::KnobValueScale::linear(1, 12, "dB", 1));
    kit::tip(depth, QStringLiteral("Hard ceiling on how far Smoothness may pull a resonance, independent of amount."));
    auto* selectivity = new kit::Knob(QStringLiteral("SELECTIVITY"), 0.5, QStringLiteral("50%"), 64);
    selectivity->setResetValue(0.5);
    selectivity->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    kit::tip(selectivity, QStringLiteral("Narrower cuts only. Does not make the detector pickier \u2014 "
                                         "Gentle/Balanced/Deep still set how proud a peak must be."));
    knobs_ = {amount, depth, selectivity};
    for (kit::Knob* k : knobs_) connect(k, &kit::Knob::editStarted, this, [this] { model_.checkpoint(); });
    connect(amount, &kit::Knob::valueEdited, this, [this](double p) {
        settings::SettingsStore& s = model_.settings();
        const double stored = p * p;
        if (stored != s.soothe()) s.setSoothe(stored);
        // Below the floor nothing is left to hear: the audition ends with its target.
        if (s.soothe() < 0.01 && s.sootheDeltaListen()) model_.clearRealtimeDeltaAudition();
    });
    connect(depth, &kit::Knob::valueEdited, this, [this](double p) {
        const double dB = smoothnessMaxDepthDB(p);
        if (dB != model_.settings().sootheMaxReductionDB()) model_.settings().setSootheMaxReductionDB(dB);
    });
    connect(selectivity, &kit::Knob::valueEdited, this, [this](double p) {
        if (p != model_.settings().sootheSelectivity()) model_.settings().setSootheSelectivity(p);
    });
    auto* dials = new QHBoxLayout;
    dials->setSpacing(14);
    dials->addWidget(smoothnessKnobTile(amount, QStringLiteral("Reduction amount"),
                                        QStringLiteral("How much moving resonances are softened in the focus range."), this),
                     1, Qt::AlignTop);
    dials->addWidget(smoothnessKnobTile(depth, QStringLiteral("Cut ceiling"),
                                        QStringLiteral("Limits the deepest reduction of any detected resonance."), this),
                     1, Qt::AlignTop);
    dials->addWidget(smoothnessKnobTile(selectivity, QStringLiteral("Cut width"),
                                        QStringLiteral("Narrower cuts leave more nearby tone untouched."), this),
                     1, Qt::AlignTop);
    column_->addLayout(dials);

    // Response and stereo.
    response_ = new SmoothnessModeCard(
        QStringLiteral("RESPONSE"), QStringLiteral("waveform.path"),
        {{QStringLiteral("smooth"), QStringLiteral("Smooth")},
         {QStringLiteral("balanced"), QStringLiteral("Balanced")},
         {QStringLiteral("fast"), QStringLiteral("Fast")}},
        QString::fromStdString(store.sootheResponse()), smoothnessResponseDetail, smoothnessResponseTooltip, this);
    response_->setObjectName(QStringLiteral("smoothnessResponse"));
    stereo_ = new SmoothnessModeCard(
        QStringLiteral("STEREO"), QStringLiteral("speaker.wave.2"),
        {{QStringLiteral("linked"), QStringLiteral("Linked")},
         {QStringLiteral("mid"), QStringLiteral("Mid")},
         {QStringLiteral("side"), QStringLiteral("Side")}},
        QString::fromStdString(store.sootheStereo()), smoothnessStereoDetail, smoothnessStereoTooltip, this);
    stereo_->setObjectName(QStringLiteral("smoothnessStereo"));
    connect(response_, &SmoothnessModeCard::chosen, this, [this](const QString& v) {
        if (v.toStdString() == model_.settings().sootheResponse()) return;
        model_.checkpoint();
        model_.settings().setSootheResponse(v.toStdString());
    });
    connect(stereo_, &SmoothnessModeCard::chosen, this, [this](const QString& v) {
        if (v.toStdString() == model_.settings().sootheStereo()) return;
        model_.checkpoint();
        model_.settings().setSootheStereo(v.toStdString());
    });
    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    cards->addWidget(response_, 1, Qt::AlignTop);
    cards->addWidget(stereo_, 1, Qt::AlignTop);
    column_->addLayout(cards);

    points_ = new SootheStartingPointsRow(model_, this);
    arrangeStartingPoints();
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { arrangeStartingPoints(); });

    connect(&store, &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::soothe:
        case settings::Prop::smoothnessEnabled:
        case settings::Prop::sootheMode:
        case settings::Prop::sootheResponse:
        case settings::Prop::sootheStereo:
        case settings::Prop::sootheMaxReductionDB:
        case settings::Prop::sootheSelectivity:
        case settings::Prop::sootheDeltaListen:
        case settings::Prop::sootheSoloBand:
        case settings::Prop::characterEnabled: refresh(); break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState || prop == document::DocProp::smartAnalysisBlockedSections)
            refresh();
    });
    refresh();
}

void SmoothnessModule::arrangeStartingPoints() {
    const bool beside = kit::EnvScope::widthTier(this) == Theme::Layout::WidthTier::wide;
    if (arranged_ && beside == pointsBeside_) return;
    arranged_ = true;
    pointsBeside_ = beside;
    detectionRow_->removeWidget(points_);
    column_->removeWidget(points_);
    // Beside DETECTION (after it, before the stretch) in a wide window; else the last row.
    if (beside) detectionRow_->insertWidget(1, points_, 0, Qt::AlignBottom);
    else column_->addWidget(points_);
}

void SmoothnessModule::toggleBypass() {
    settings::SettingsStore& s = model_.settings();
    s.setSmoothnessEnabled(!s.smoothnessEnabled());
    if (!s.smoothnessEnabled()) {
        // A bypassed Smoothness has nothing to audition; its target goes too, so the next Listen
        // press starts one.
        if (s.sootheDeltaListen()) model_.clearRealtimeDeltaAudition();
        s.setSootheDeltaListen(false);
        s.setSootheSoloBand(std::nullopt);
    }
}

void SmoothnessModule::refresh() {
    ++refreshes_;
    const settings::SettingsStore& s = model_.settings();
    const auto& recommendation = model_.smartRecommendationState();
    const bool blocked = model_.smartAnalysisBlockedSections().count(model::SmartSection::character) > 0;
    kit::Knob& amount = knob(Dial::amount);
    const double soothe = s.soothe();
    if (!amount.dragging()) amount.setValue(std::isfinite(soothe) ? std::sqrt(std::clamp(soothe, 0.0, 1.0)) : 0.0);
    amount.setDisplay(squaredPercentReadout(soothe));
    kit::Knob& depth = knob(Dial::maxDepth);
    if (!depth.dragging()) depth.setValue(smoothnessMaxDepthPosition(s.sootheMaxReductionDB()));
    depth.setDisplay(smoothnessMaxDepthReadout(s.sootheMaxReductionDB()));
    kit::Knob& selectivity = knob(Dial::selectivity);
    if (!selectivity.dragging())
        selectivity.setValue(std::isfinite(s.sootheSelectivity()) ? std::clamp(s.sootheSelectivity(), 0.0, 1.0) : 0.5);
    selectivity.setDisplay(airSelectivityReadout(s.sootheSelectivity()));
    if (recommendation && !blocked) {
        const std::optional<double> raw = recommendation->soothe;
        amount.setSmartMarker(raw ? squaredSmartMarker(std::clamp(std::isnan(*raw) ? 0.0 : *raw, 0.0, 1.0)) : std::nullopt);
        depth.setSmartMarker(smoothnessMaxDepthSmartMarker(recommendation->sootheMaxReductionDB));
        selectivity.setSmartMarker(directSmartMarker(recommendation->sootheSelectivity));
    } else {
        amount.setSmartMarker(std::nullopt);
        depth.setSmartMarker(std::nullopt);
        selectivity.setSmartMarker(std::nullopt);
    }
    detection_->setSelection(QVariant(QString::fromStdString(s.sootheMode())));
    response_->setSelection(QString::fromStdString(s.sootheResponse()));
    stereo_->setSelection(QString::fromStdString(s.sootheStereo()));
    main::setProcessorBypassChipEnabled(*bypass_, kSmoothnessTitle, s.smoothnessEnabled());
    listen_->setOn(s.sootheDeltaListen());
    // Nothing to hear while Smoothness is off, bypassed, or the whole Character section is off.
    listen_->setEnabled(soothe >= 0.01 && s.smoothnessEnabled() && s.characterEnabled());
    const std::optional<int> band = s.sootheSoloBand();
    solo_->setVisible(band.has_value());
    if (band) solo_->setText(hzLabel(sootheBandCentreHz(*band)));
    readout_->refresh();
}

}  // namespace velmar::ui::studio::character
