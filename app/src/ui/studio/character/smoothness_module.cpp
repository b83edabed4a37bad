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
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/studio/character/character_rules.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/studio/character/frequency_strips.h"
#include "ui/studio/character/module_header.h"
#include "ui/studio/character/panel_rules.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::character {

using kit::Theme;

namespace {

const QString kSmoothnessTitle = QStringLiteral("Smoothness");
constexpr double SMOOTHNESS_DEFAULT_DEPTH_POSITION = 8.0 / 11.0;  // 9.0 dB

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

// ---- The choice card ----

SmoothnessModeCard::SmoothnessModeCard(const QString& title, const QString& systemImage, std::vector<Option> options,
                                       main::BoundProperty selection, std::function<QString(const QString&)> detail,
                                       std::function<QString(const QString&)> optionTooltip, QWidget* parent)
    : QWidget(parent), detailOf_(std::move(detail)) {
    setAccessibleName(title);
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(7);
    auto* symbol = new kit::GlyphView(systemImage, 11, kit::AdaptiveColor{Theme::accent, Theme::accent}, this);
    symbol->setFixedWidth(16);
    heading->addWidget(symbol);
    heading->addWidget(characterSectionLabel(title, this));
    heading->addStretch(1);
    column->addLayout(heading);
    std::vector<kit::PillSelector::Option> pills;
    for (const Option& o : options) pills.push_back({QVariant(o.value), o.label});
    const QVariant shown = selection.get ? selection.get() : QVariant();
    selector_ = new kit::PillSelector(
        std::move(pills), shown, 3,
        [optionTooltip](const QVariant& v) -> std::optional<QString> { return optionTooltip(v.toString()); }, this);
    // Room for "Balanced" and "Linked" whole.
    selector_->setMinimumWidth(250);
    column->addWidget(selector_, 0, Qt::AlignLeft);
    detail_ = new kit::TextLabel(detailOf_(shown.toString()), kit::kitFont(Theme::Typography::supporting),
                                 Theme::textSecondary, this);
    detail_->setWrapping(true);
    column->addWidget(detail_);
    column->addStretch(1);
    // The sentence follows the pills, whether the user chose or the model changed underneath.
    if (selection.watch) {
        selection.watch = [watch = std::move(selection.watch), this](QObject* context, std::function<void()> changed) {
            return watch(context, [this, changed = std::move(changed)] {
                changed();
                syncDetail();
            });
        };
    }
    main::PropertyBinding::bind(selector_, std::move(selection), {});
    connect(selector_, &kit::PillSelector::selectionChanged, this, [this] { syncDetail(); });
}

void SmoothnessModeCard::syncDetail() {
    const QString text = detailOf_(selection());
    if (detail_->text() != text) detail_->setText(text);
}

QString SmoothnessModeCard::selection() const { return selector_->selection().toString(); }
QString SmoothnessModeCard::detail() const { return detail_->text(); }

double SmoothnessModeCard::borderWidth() const {
    return kit::surfaceBorderWidth(kit::ThemeState::instance().increasedContrast());
}

void SmoothnessModeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::moduleFill.resolve());
    p.drawRoundedRect(shape, 12, 12);
    const double width = borderWidth();
    const double half = width / 2.0;
    p.setPen(QPen(Theme::hairline.resolve(), width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shape.adjusted(half, half, -half, -half), 12 - half, 12 - half);
}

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
    row->addWidget(characterSectionLabel(QStringLiteral("STARTING POINT"), this));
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
    // Off screen the readout leaves the meter's readings.
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(this, [this] { refresh(); });
    connect(&engine.monitoring(), &playback::MonitoringControls::sootheGRMeterDBChanged, this, [this, screen] {
        if (screen->onScreen()) refresh();
    });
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
    solo_ = new SmoothnessSoloChip(this);
    connect(solo_, &QAbstractButton::clicked, this, [this] { model_.settings().setSootheSoloBand(std::nullopt); });
    listen_ = characterListenChip(model_, model::AuditionTarget::smoothness, store.sootheDeltaListen(),
                                  QStringLiteral("smoothnessListen"),
                                  QStringLiteral("Hear only what Smoothness is removing. If that sounds like music rather "
                                                 "than a ring, the amount is too high. Monitoring only; never exported."),
                                  this);
    bypass_ = main::processorBypassChip(model_, kSmoothnessTitle, store.smoothnessEnabled(), [this] { toggleBypass(); }, this);
    bypass_->setObjectName(QStringLiteral("smoothnessBypass"));
    column_->addLayout(characterModuleHeader(QStringLiteral("SMOOTHNESS"),
                                             QStringLiteral("Tames ringing peaks inside the range you set"), modeSelector,
                                             {solo_, listen_, bypass_}, this));

    // Detection and the live reduction.
    detectionRow_ = new QHBoxLayout;
    detectionRow_->setSpacing(16);
    auto* detection = new QWidget(this);
    detection->setMaximumWidth(340);
    auto* detectionColumn = new QVBoxLayout(detection);
    detectionColumn->setContentsMargins(0, 0, 0, 0);
    detectionColumn->setSpacing(6);
    detectionColumn->addWidget(characterSectionLabel(QStringLiteral("DETECTION"), detection));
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
    main::PropertyBinding::bind(detection_,
                                smoothnessChoice(&settings::SettingsStore::sootheMode,
                                                 &settings::SettingsStore::setSootheMode, settings::Prop::sootheMode),
                                {});
    detectionRow_->addWidget(detection, 0, Qt::AlignBottom);
    detectionRow_->addStretch(1);
    detectionRow_->addSpacing(8);
    auto* live = new QVBoxLayout;
    live->setSpacing(3);
    live->addWidget(characterSectionLabel(QStringLiteral("LIVE REDUCTION"), this), 0, Qt::AlignRight);
    readout_ = new SmoothnessLiveReadout(model_, this);
    live->addWidget(readout_, 0, Qt::AlignRight);
    detectionRow_->addLayout(live);
    column_->addLayout(detectionRow_);

    // Focus range and the activity strip.
    auto* focus = new QHBoxLayout;
    focus->addWidget(characterSectionLabel(QStringLiteral("FOCUS RANGE"), this));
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
    const auto checkpoint = [this] { model_.checkpoint(); };
    main::PropertyBinding::bind(
        amount,
        {[this] {
             const double soothe = model_.settings().soothe();
             return QVariant(std::isfinite(soothe) ? std::sqrt(std::clamp(soothe, 0.0, 1.0)) : 0.0);
         },
         [this](const QVariant& position) {
             settings::SettingsStore& s = model_.settings();
             const double p = position.toDouble();
             const double stored = p * p;
             if (stored != s.soothe()) s.setSoothe(stored);
             // Below the floor nothing is left to hear: the audition ends with its target.
             if (s.soothe() < 0.01 && s.sootheDeltaListen()) model_.clearRealtimeDeltaAudition();
         },
         main::watchSettings(store, {settings::Prop::soothe})},
        checkpoint);
    main::PropertyBinding::bind(
        depth,
        {[this] { return QVariant(smoothnessMaxDepthPosition(model_.settings().sootheMaxReductionDB())); },
         [this](const QVariant& position) {
             const double dB = smoothnessMaxDepthDB(position.toDouble());
             if (dB != model_.settings().sootheMaxReductionDB()) model_.settings().setSootheMaxReductionDB(dB);
         },
         main::watchSettings(store, {settings::Prop::sootheMaxReductionDB})},
        checkpoint);
    main::PropertyBinding::bind(
        selectivity,
        {[this] {
             const double v = model_.settings().sootheSelectivity();
             return QVariant(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5);
         },
         [this](const QVariant& position) {
             const double p = position.toDouble();
             if (p != model_.settings().sootheSelectivity()) model_.settings().setSootheSelectivity(p);
         },
         main::watchSettings(store, {settings::Prop::sootheSelectivity})},
        checkpoint);
    auto* dials = new QHBoxLayout;
    dials->setSpacing(14);
    dials->addWidget(characterKnobTile(amount, QStringLiteral("Reduction amount"),
                                        QStringLiteral("How much moving resonances are softened in the focus range."), 112, this),
                     1, Qt::AlignTop);
    dials->addWidget(characterKnobTile(depth, QStringLiteral("Cut ceiling"),
                                        QStringLiteral("Limits the deepest reduction of any detected resonance."), 112, this),
                     1, Qt::AlignTop);
    dials->addWidget(characterKnobTile(selectivity, QStringLiteral("Cut width"),
                                        QStringLiteral("Narrower cuts leave more nearby tone untouched."), 112, this),
                     1, Qt::AlignTop);
    column_->addLayout(dials);

    // Response and stereo.
    response_ = new SmoothnessModeCard(
        QStringLiteral("RESPONSE"), QStringLiteral("waveform.path"),
        {{QStringLiteral("smooth"), QStringLiteral("Smooth")},
         {QStringLiteral("balanced"), QStringLiteral("Balanced")},
         {QStringLiteral("fast"), QStringLiteral("Fast")}},
        smoothnessChoice(&settings::SettingsStore::sootheResponse, &settings::SettingsStore::setSootheResponse,
                         settings::Prop::sootheResponse),
        smoothnessResponseDetail, smoothnessResponseTooltip, this);
    response_->setObjectName(QStringLiteral("smoothnessResponse"));
    stereo_ = new SmoothnessModeCard(
        QStringLiteral("STEREO"), QStringLiteral("speaker.wave.2"),
        {{QStringLiteral("linked"), QStringLiteral("Linked")},
         {QStringLiteral("mid"), QStringLiteral("Mid")},
         {QStringLiteral("side"), QStringLiteral("Side")}},
        smoothnessChoice(&settings::SettingsStore::sootheStereo, &settings::SettingsStore::setSootheStereo,
                         settings::Prop::sootheStereo),
        smoothnessStereoDetail, smoothnessStereoTooltip, this);
    stereo_->setObjectName(QStringLiteral("smoothnessStereo"));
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

// Shown as the store holds it; a choice that differs takes its undo step first, and choosing the
// word already held records nothing.
main::BoundProperty SmoothnessModule::smoothnessChoice(StoredWord get, StoreWord set, settings::Prop prop) {
    return {[this, get] { return QVariant(QString::fromStdString((model_.settings().*get)())); },
            [this, get, set](const QVariant& value) {
                const std::string word = value.toString().toStdString();
                if (word == (model_.settings().*get)()) return;
                model_.checkpoint();
                (model_.settings().*set)(word);
            },
            main::watchSettings(model_.settings(), {prop})};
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
    // The bindings move the dials and the choices; this shows their words and the Smart marks.
    kit::Knob& amount = knob(Dial::amount);
    const double soothe = s.soothe();
    amount.setDisplay(squaredPercentReadout(soothe));
    kit::Knob& depth = knob(Dial::maxDepth);
    depth.setDisplay(smoothnessMaxDepthReadout(s.sootheMaxReductionDB()));
    kit::Knob& selectivity = knob(Dial::selectivity);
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
