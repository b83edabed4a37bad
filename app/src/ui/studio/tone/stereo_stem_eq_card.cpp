#include "ui/studio/tone/stereo_stem_eq_card.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "document/app_model.h"
#include "model/source/stereo_stem_eq.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/pills.h"
#include "ui/kit/spinner.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_curve_view.h"
#include "ui/tools/tool_layouts.h"

namespace velmar::ui::tone {

using kit::ColorScheme;
using kit::Theme;
using model::StereoStemTarget;

namespace {

constexpr StereoStemTarget STEM_TARGETS[4] = {StereoStemTarget::vocals, StereoStemTarget::drums,
                                               StereoStemTarget::bass, StereoStemTarget::other};

QString stem_symbol(StereoStemTarget target) {
    switch (target) {
    case StereoStemTarget::vocals: return QStringLiteral("mic.fill");
    case StereoStemTarget::drums: return QStringLiteral("waveform.path");
    case StereoStemTarget::bass: return QStringLiteral("waveform.path.ecg");
    case StereoStemTarget::other: break;
    }
    return QStringLiteral("pianokeys");
}

kit::TextLabel* stem_section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

void stem_capsule(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border) {
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = r.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

// A flat band of a pass type for a row whose band has gone: off, at 30 Hz, with no id.
model::EQBandParam stem_missing_band(model::EQBandType type) {
    model::EQBandParam band;
    band.type = type;
    band.freq = 30.0;
    band.gain = 0.0;
    band.enabled = false;
    return band;
}

std::optional<std::size_t> stem_first_of(const std::vector<model::EQBandParam>& bands, model::EQBandType type) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].type == type) return i;
    }
    return std::nullopt;
}

// A target chip at its least: the layout shares the row's width out among the four.
QSizeF stem_chip_size() { return QSizeF(120, QFontMetricsF(kit::kitFont(12, QFont::DemiBold)).height() + 22); }

}  // namespace

QString stereoStemTargetName(StereoStemTarget target) {
    switch (target) {
    case StereoStemTarget::vocals: return QStringLiteral("Vocals");
    case StereoStemTarget::drums: return QStringLiteral("Drums");
    case StereoStemTarget::bass: return QStringLiteral("Bass");
    case StereoStemTarget::other: break;
    }
    return QStringLiteral("Other");
}

const QString StereoStemEQCard::RUNTIME_MISSING =
    QStringLiteral("This preview needs the local separation runtime. It is not yet included in the public app.");

StereoStemEQCard::StereoStemEQCard(document::AppModel& model, tools::ToolWindowStore* store, bool insideWindow,
                                   QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("stereoStemEQCardView"));
    setAccessibleName(QStringLiteral("Stem EQ"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new kit::CardSurface(16.0, false, this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    // The card surface keeps half its radius as its own inset: 20 points in all.
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new kit::GlyphView(QStringLiteral("waveform.badge.magnifyingglass"), 14,
                                         kit::AdaptiveColor{Theme::accent, Theme::accent}, card));
    header->addWidget(stem_section_label(QStringLiteral("STEM EQ"), card));
    header->addWidget(new kit::TextLabel(QStringLiteral("Preview"), kit::kitFont(Theme::Typography::control),
                                         Theme::textDim, card));
    header->addWidget(new kit::InfoDot(
        QStringLiteral("STEM EQ INSIDE A STEREO MIX"),
        {QStringLiteral("Prepare estimates of Vocals, Drums, Bass, and Other from the stereo song, then EQ each target "
                        "live. You do not need separate stem files."),
         QStringLiteral("The original stays underneath the edits: Velmar adds only the difference made by the target "
                        "EQ. Flat and bypassed curves leave the original unchanged. Other retains the remaining "
                        "original material."),
         QStringLiteral("Solo inspects the selected estimate and never changes an export. Estimates can contain bleed "
                        "and artifacts; judge small moves in the full mix with Gain Match. Each target's EQ and bypass "
                        "are saved with the session. Smart Analysis does not turn this preview on automatically.")},
        card));
    header->addStretch(1);
    header->addWidget(new tools::DetachToolButton(
        store, insideWindow ? std::optional<tools::ToolWindow>(tools::ToolWindow::stemEQ) : std::nullopt,
        tools::ToolWindow::stemEQ, {}, std::nullopt, card));
    enabledChip_ = new kit::VelmarBypassChip(false, QStringLiteral("Stem EQ"), true, QStringLiteral("Stem EQ"), card);
    connect(enabledChip_, &QAbstractButton::clicked, this, [this] {
        editState([](model::StereoStemEQState& s) { s.enabled = !s.enabled; });
    });
    header->addWidget(enabledChip_);
    column->addLayout(header);

    // Before a preparation.
    preparation_ = new QWidget(card);
    preparation_->setObjectName(QStringLiteral("stereoStemEQPreparation"));
    auto* prepRow = new QHBoxLayout(preparation_);
    prepRow->setContentsMargins(0, 24, 0, 24);
    prepRow->setSpacing(24);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(new kit::TextLabel(QStringLiteral("Reach inside the mix."), kit::kitFont(21, QFont::Bold),
                                        Theme::textPrimary, preparation_));
    texts->addWidget(new kit::TextLabel(QStringLiteral("Shape vocals, drums, bass, or instruments without separate stem files."),
                                        kit::kitFont(13, QFont::Normal), Theme::textSecondary, preparation_));
    prepText_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), Theme::textDim, preparation_);
    texts->addWidget(prepText_);
    runtimeNote_ = new kit::TextLabel(RUNTIME_MISSING, kit::kitFont(Theme::Typography::control), Theme::textDim, preparation_);
    runtimeNote_->setWrapping(true);
    texts->addWidget(runtimeNote_);
    prepRow->addLayout(texts, 1);
    spinner_ = new kit::Spinner(16.0, preparation_);
    prepRow->addWidget(spinner_, 0, Qt::AlignVCenter);
    cancel_ = new kit::VelmarButton(QStringLiteral("Cancel"), kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, true},
                                    preparation_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelStereoStemEQPreparation(); });
    prepRow->addWidget(cancel_, 0, Qt::AlignVCenter);
    {
        const QFont font = kit::kitFont(12, QFont::DemiBold);
        const QString title = QStringLiteral("Prepare Stem EQ");
        const QSizeF size(QFontMetricsF(font).horizontalAdvance(title) + 12 + 6 + 36, QFontMetricsF(font).height() + 22);
        auto* prepare = new EQPaintedButton(size, [font, title](QPainter& p, const QRectF& r, ColorScheme scheme) {
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(r.topLeft(), r.topRight());
            gradient.setColorAt(0.0, Theme::accentStart.toQColor());
            gradient.setColorAt(0.5, Theme::accentMid.toQColor());
            gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
            QPainterPath shape;
            shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
            p.fillPath(shape, gradient);
            const QColor ink = Theme::selectedAccentInk.resolve(scheme);
            kit::Glyphs::paint(p, QRectF(r.left() + 18, r.center().y() - 6, 12, 12), QStringLiteral("sparkles"), ink);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(r.left() + 36, r.top(), r.width() - 54, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        }, preparation_);
        prepare->setAccessibleName(title);
        connect(prepare, &QAbstractButton::clicked, this, [this] { model_.prepareStereoStemEQ(); });
        prepare_ = prepare;
        prepRow->addWidget(prepare_, 0, Qt::AlignVCenter);
    }
    column->addWidget(preparation_);

    // The prepared targets.
    prepared_ = new QWidget(card);
    prepared_->setObjectName(QStringLiteral("stereoStemEQPrepared"));
    auto* body = new QVBoxLayout(prepared_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    for (std::size_t i = 0; i < 4; ++i) {
        const StereoStemTarget target = STEM_TARGETS[i];
        auto* chip = new EQPaintedButton(stem_chip_size(), {}, prepared_);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setAccessibleName(QStringLiteral("Stem EQ target ") + stereoStemTargetName(target));
        connect(chip, &QAbstractButton::clicked, this, [this, target] { chooseTarget(target); });
        chips_[i] = chip;
        chips->addWidget(chip, 1);
    }
    body->addLayout(chips);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    targetTitle_ = stem_section_label(QString(), prepared_);
    row->addWidget(targetTitle_);
    row->addStretch(1);
    solo_ = new EQPaintedButton(QSizeF(100, 28), {}, prepared_);
    kit::tip(solo_, QStringLiteral("Audition this estimated target. Solo is monitoring only and never changes an export."));
    connect(solo_, &QAbstractButton::clicked, this, [this] { pressSolo(); });
    row->addWidget(solo_);
    targetBypass_ = new kit::VelmarBypassChip(true, QString(), true, std::nullopt, prepared_);
    connect(targetBypass_, &QAbstractButton::clicked, this, [this] {
        const StereoStemTarget target = model_.stereoStemEQTarget();
        editState([target](model::StereoStemEQState& s) {
            if (!s.bypassedTargets.erase(target)) s.bypassedTargets.insert(target);
        });
    });
    row->addWidget(targetBypass_);
    {
        const QFont font = kit::kitFont(Theme::Typography::control);
        const QString title = QStringLiteral("Reset");
        auto* reset = new EQPaintedButton(QSizeF(QFontMetricsF(font).horizontalAdvance(title) + 4, 22),
                                          [font, title](QPainter& p, const QRectF& r, ColorScheme scheme) {
                                              p.setFont(font);
                                              p.setPen(Theme::textSecondary.resolve(scheme));
                                              p.drawText(r, Qt::AlignCenter, title);
                                          },
                                          prepared_);
        reset->setAccessibleName(title);
        connect(reset, &QAbstractButton::clicked, this, [this] { resetTarget(); });
        reset_ = reset;
        row->addWidget(reset_);
    }
    body->addLayout(row);
    curve_ = new EQCurveView(prepared_);
    curve_->setObjectName(QStringLiteral("stereoStemEQCurve"));
    curve_->bind(model_.realtimePlayer().monitoring());
    body->addWidget(curve_);
    auto* filters = new QHBoxLayout;
    filters->setSpacing(14);
    highPass_ = new FilterControlRow(QStringLiteral("HIGH PASS"), 20, 400, prepared_);
    lowPass_ = new FilterControlRow(QStringLiteral("LOW PASS"), 2000, 20000, prepared_);
    for (FilterControlRow* filter : {highPass_, lowPass_}) {
        const model::EQBandType type = filter == highPass_ ? model::EQBandType::highpass : model::EQBandType::lowpass;
        filter->onBeginEdit = [this] { model_.checkpoint(); };
        filter->setBandValue = [this, type](model::EQBandParam band) {
            document::StereoStemBandsBinding binding = model_.stereoStemBands(model_.stereoStemEQTarget());
            std::vector<model::EQBandParam> bands = binding.get();
            // A row whose band has gone writes nothing.
            const std::optional<std::size_t> index = stem_first_of(bands, type);
            if (!index) return;
            bands[*index] = std::move(band);
            binding.set(bands);
        };
        filters->addWidget(filter, 1);
    }
    body->addLayout(filters);
    auto* note = new kit::TextLabel(
        QStringLiteral("Estimated targets can contain bleed. Judge small edits in the full mix with Gain Match."),
        kit::kitFont(Theme::Typography::control), Theme::textDim, prepared_);
    note->setWrapping(true);
    body->addWidget(note);
    column->addWidget(prepared_);

    error_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), Theme::Semantic::warningInk, card);
    error_->setObjectName(QStringLiteral("stereoStemEQError"));
    error_->setWrapping(true);
    column->addWidget(error_);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop) { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { refresher_->request(); });
    refresh();
}

StereoStemEQCard::~StereoStemEQCard() = default;

void StereoStemEQCard::flush() { refresher_->flush(); }

void StereoStemEQCard::setAnalyzerActive(bool active) {
    if (analyzerActive_ == active) return;
    analyzerActive_ = active;
    refresh();
}

void StereoStemEQCard::setPlotHeight(double height) {
    if (plotHeight_ == height || !(height > 0)) return;
    plotHeight_ = height;
    refresh();
}

QAbstractButton* StereoStemEQCard::targetChip(StereoStemTarget target) const {
    return chips_[model::stereoStemTargetIndex(target)];
}

bool StereoStemEQCard::showsActivity(StereoStemTarget target) const {
    const std::optional<model::StereoStemEQState>& state = model_.settings().stereoStemEQ();
    if (!state || !state->enabled || state->bypassedTargets.contains(target)) return false;
    const std::size_t index = model::stereoStemTargetIndex(target);
    return index < state->sources.size() && !state->sources[index].activeEQ().empty();
}

double StereoStemEQCard::curveOpacity() const {
    const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(curve_->graphicsEffect());
    return fade && fade->isEnabled() ? fade->opacity() : 1.0;
}

QString StereoStemEQCard::soloText() const {
    const StereoStemTarget target = model_.stereoStemEQTarget();
    const bool soloing = model_.stereoStemEQSolo() == target;
    return (soloing ? QStringLiteral("Soloing ") : QStringLiteral("Solo ")) + stereoStemTargetName(target);
}

void StereoStemEQCard::editState(const std::function<void(model::StereoStemEQState&)>& change) {
    std::optional<model::StereoStemEQState> state = model_.settings().stereoStemEQ();
    if (!state) return;
    model_.checkpoint();
    change(*state);
    model_.settings().setStereoStemEQ(std::move(state));
    refresh();
}

void StereoStemEQCard::chooseTarget(StereoStemTarget target) {
    if (model_.stereoStemEQTarget() != target) model_.setStereoStemEQTarget(target);
    // A solo follows the edited target.
    if (model_.stereoStemEQSolo()) model_.setStereoStemEQSolo(target);
    refresh();
}

void StereoStemEQCard::pressSolo() {
    const StereoStemTarget target = model_.stereoStemEQTarget();
    model_.setStereoStemEQDelta(false);
    if (model_.stereoStemEQSolo() == target) {
        model_.setStereoStemEQSolo(std::nullopt);
    } else {
        model_.setStereoStemEQSolo(target);
    }
    refresh();
}

void StereoStemEQCard::resetTarget() {
    const std::optional<model::StereoStemEQState>& state = model_.settings().stereoStemEQ();
    const std::size_t index = model::stereoStemTargetIndex(model_.stereoStemEQTarget());
    if (!state || index >= state->sources.size()) return;
    editState([index](model::StereoStemEQState& s) { s.sources[index].eq = model::Stem::defaultEQ(s.sources[index].id); });
}

void StereoStemEQCard::refresh() {
    const std::optional<model::StereoStemEQState>& state = model_.settings().stereoStemEQ();
    const bool preparing = model_.isPreparingStereoStemEQ();
    enabledChip_->setVisible(state.has_value());
    preparation_->setVisible(!state);
    prepared_->setVisible(state.has_value());
    prepText_->setText(preparing ? QStringLiteral("Preparing the whole song locally. Your current master stays unchanged.")
                                 : QStringLiteral("Prepare once. Then audition and EQ each target in real time."));
    runtimeNote_->setVisible(!model_.stereoStemEQRuntimeInstalled());
    spinner_->setVisible(preparing);
    cancel_->setVisible(preparing);
    prepare_->setVisible(!preparing);
    prepare_->setEnabled(model_.canPrepareStereoStemEQ());
    const std::optional<std::string>& error = model_.stereoStemEQError();
    error_->setVisible(error.has_value());
    error_->setText(error ? QString::fromStdString(*error) : QString());
    if (!state) return;

    enabledChip_->setProcessorEnabled(state->enabled);
    const StereoStemTarget current = model_.stereoStemEQTarget();
    for (std::size_t i = 0; i < 4; ++i) {
        const StereoStemTarget target = STEM_TARGETS[i];
        const bool selected = target == current;
        const bool active = showsActivity(target);
        auto* chip = static_cast<EQPaintedButton*>(chips_[i]);
        // The chosen chip eases into the accent look along the micro motion.
        chip->setSelectedAnimated(selected);
        chip->setLook(stem_chip_size(), [chip, target, active](QPainter& p, const QRectF& r, ColorScheme scheme) {
            const double tint = chip->selectionTint();
            stem_capsule(p, r, eqBlend(Theme::lift(0.04).resolve(scheme), Theme::accent.withAlpha(0.19).toQColor(), tint),
                         eqBlend(Theme::stroke.resolve(scheme), Theme::accent.withAlpha(0.7).toQColor(), tint));
            const QFont font = kit::kitFont(12, QFont::DemiBold);
            const QString name = stereoStemTargetName(target);
            const QColor ink = Theme::textPrimary.resolve(scheme);
            const double textWidth = QFontMetricsF(font).horizontalAdvance(name);
            const double total = 14 + 8 + textWidth + (active ? 8 + 5 : 0);
            double x = r.center().x() - total / 2;
            kit::Glyphs::paint(p, QRectF(x, r.center().y() - 7, 14, 14), stem_symbol(target), ink);
            x += 22;
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(x, r.top(), textWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
            if (active) {
                x += textWidth + 8;
                p.setPen(Qt::NoPen);
                p.setBrush(Theme::positive.resolve(scheme));
                p.drawEllipse(QRectF(x, r.center().y() - 2.5, 5, 5));
            }
        });
        chip->update();
    }
    const QString name = stereoStemTargetName(current);
    targetTitle_->setText(name.toUpper() + QStringLiteral(" \u00b7 LIVE EQ"));
    {
        const bool soloing = model_.stereoStemEQSolo() == current;
        const QString text = soloText();
        const QFont font = kit::kitFont(Theme::Typography::control);
        auto* solo = static_cast<EQPaintedButton*>(solo_);
        solo->setAccessibleName(text);
        solo->setLook(QSizeF(QFontMetricsF(font).horizontalAdvance(text) + 24 + 18, QFontMetricsF(font).height() + 14),
                      [text, soloing, font](QPainter& p, const QRectF& r, ColorScheme scheme) {
                          stem_capsule(p, r, Theme::lift(0.05).resolve(scheme), Theme::stroke.resolve(scheme));
                          const QColor ink = soloing ? Theme::accent.toQColor() : Theme::textPrimary.resolve(scheme);
                          kit::Glyphs::paint(p, QRectF(r.left() + 12, r.center().y() - 6, 12, 12),
                                             QStringLiteral("headphones"), ink);
                          p.setFont(font);
                          p.setPen(ink);
                          p.drawText(QRectF(r.left() + 30, r.top(), r.width() - 42, r.height()),
                                     Qt::AlignVCenter | Qt::AlignLeft, text);
                      });
    }
    targetBypass_->setProcessorEnabled(!state->bypassedTargets.contains(current));
    targetBypass_->setAccessibleName(name + QStringLiteral(" EQ"));
    targetBypass_->setScope(name);

    const std::vector<model::EQBandParam> bands = model_.stereoStemBands(current).get();
    const double rate = model_.realtimePlayer().analysisSampleRate();
    EQCurveInputs in = staticEQCurveInputs(bands, rate > 0 ? rate : 48000.0);
    in.analyzerActive = analyzerActive_;
    in.analyzerStemIndex = int(model::stereoStemTargetIndex(current));
    if (const auto found = selectedBands_.find(current); found != selectedBands_.end()) in.selectedBandID = found->second;
    in.plotHeight = plotHeight_;
    in.showsAnalyzerLegend = true;
    in.chromeTop = 0.0;
    curve_->setInputs(std::move(in));
    EQCurveActions actions;
    actions.setBands = [this, current](const std::vector<model::EQBandParam>& edited) {
        model_.stereoStemBands(current).set(edited);
    };
    actions.onSelectBand = [this, current](const std::string& id) {
        selectedBands_[current] = id;
        refresh();
    };
    actions.onBeginEdit = [this] { model_.checkpoint(); };
    curve_->setActions(std::move(actions));
    // Dimmed, still editable, while the stem EQ is off or this target is bypassed.
    const bool dimmed = !state->enabled || state->bypassedTargets.contains(current);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(curve_->graphicsEffect());
    if (dimmed && !fade) {
        fade = new QGraphicsOpacityEffect(curve_);
        curve_->setGraphicsEffect(fade);
    }
    if (fade) {
        fade->setOpacity(dimmed ? 0.55 : 1.0);
        fade->setEnabled(dimmed);
    }
    for (FilterControlRow* filter : {highPass_, lowPass_}) {
        const model::EQBandType type = filter == highPass_ ? model::EQBandType::highpass : model::EQBandType::lowpass;
        const std::optional<std::size_t> index = stem_first_of(bands, type);
        filter->setVisible(index.has_value());
        filter->setBand(index ? bands[*index] : stem_missing_band(type), false);
    }
}

}  // namespace velmar::ui::tone
