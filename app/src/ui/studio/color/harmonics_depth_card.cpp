#include "ui/studio/color/harmonics_depth_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "model/processing/analyzer_space.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/pills.h"
#include "ui/kit/quick_find_target.h"
#include "ui/kit/section_mode_header.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/view_transition.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/studio/color/analog_depth_module.h"
#include "ui/studio/color/color_module.h"
#include "ui/studio/color/multiband_saturator_rules.h"
#include "ui/studio/color/single_band_saturation_spectrum_view.h"

namespace velmar::ui::studio::color {

using kit::Theme;
using main::StateMember;

namespace {

constexpr double CARD_RADIUS = 16.0;

// A 1 pt line in the stroke colour between the modules.
class ColorCardRule final : public QWidget {
public:
    explicit ColorCardRule(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("colorCardRule"));
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke.resolve()); }
};

const QStringList kColorHelp = {
    QStringLiteral("Harmonic saturation. Single Band is one character band-pass; Multiband is three bands you place, "
                   "each with its own drive, mix, character, trim and 2× Drive."),
    QStringLiteral("Tape is warm, Tube richer, Transformer iron, Warm soft density, and Hot is opt-in grit."),
    QStringLiteral("Analog Depth is next in the chain, after either Color mode and before final De-Ess, stereo imaging "
                   "and limiting. Playback and export use the same circuit."),
    QStringLiteral("Saturation and Analog Depth have independent On/Bypassed controls. Either can run alone; bypass "
                   "preserves its settings and does not trigger Revert to Smart."),
    QStringLiteral("In Single Band, the full-width spectrum shows two delay-aligned measurements at the Saturation stage: "
                   "the input signal and an amber frequency trace of the nonlinear correction also measured by Color "
                   "Density. Both use the same dB scale. The tinted background marks the selected character's softly "
                   "filtered focus; the correction trace excludes later output matching and the Transformer shelf."),
    QStringLiteral("In Multiband, the frequency map has a live post-EQ spectrum behind the Low, Mid and High regions. It "
                   "aligns with their crossover axis and shows incoming frequency energy, not harmonics added by "
                   "saturation."),
    QStringLiteral("Its custom model combines band-limited antialiased saturation, linked transient memory, restrained "
                   "low/mid channel interaction, DC protection and automatic level matching."),
    QStringLiteral("Depth is overall amount; Weight shapes transformer density; Motion rounds active transients with "
                   "reduced bass sensitivity in its detector; Dimension connects the low/mid stereo field. Circuit "
                   "Activity shows what it is actually doing."),
    QStringLiteral("Level matching follows the same audio history in preview and export. Era and 2× changes crossfade "
                   "between warmed circuits. Motion filters only its detector, not the audible signal."),
    QStringLiteral("Drive generates Color harmonics; Mix is how much you keep. Color Density and Circuit Activity are "
                   "live residuals: — until playback, 0.0 for a measured zero. Oversample is shared: Single Band uses "
                   "2× or 4×; Multiband also offers Off. Crossover Phase and Auto Gain apply to Multiband only. Help has "
                   "the full chain."),
};

}  // namespace

// ---- The mode chip ----

ColorModeChip::ColorModeChip(const QString& title, const QString& icon, bool on, const QString& tip, QWidget* parent)
    : KitButtonBase(parent), title_(title), icon_(icon), on_(on) {
    setButtonStyle(kit::QuietChipButtonStyle{});
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::tip(this, tip);
}

void ColorModeChip::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

QSizeF ColorModeChip::contentSize() const {
    const QFontMetricsF fm(kit::kitFont(Theme::Typography::control));
    return {24.0 + 9.5 + 6.0 + fm.horizontalAdvance(title_), std::max(fm.height(), 9.5) + 14.0};
}

void ColorModeChip::paintContent(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    if (on_) {
        p.fillPath(shape, Theme::accent.withAlpha(0.2).toQColor());
        QPainterPath border;
        border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        p.strokePath(border, QPen(Theme::accent.withAlpha(0.55).toQColor(), 1.0));
    }
    const QFont font = kit::kitFont(Theme::Typography::control);
    const QRectF inner = r.adjusted(12, 7, -12, -7);
    const kit::FittedText fitted = kit::fitText(title_, font, std::max(inner.width() - 9.5 - 6.0, 0.0), 0.85);
    const double textW = QFontMetricsF(fitted.font).horizontalAdvance(fitted.text);
    const double total = 9.5 + 6.0 + textW;
    const double x0 = inner.left() + std::max((inner.width() - total) / 2.0, 0.0);
    const QColor ink = Theme::textPrimary.resolve();
    kit::Glyphs::paint(p, QRectF(x0, r.center().y() - 4.75, 9.5, 9.5), icon_, ink);
    p.setPen(ink);
    p.setFont(fitted.font);
    p.drawText(QRectF(x0 + 15.5, inner.top(), textW + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
}

// ---- The card ----

HarmonicsDepthCard::HarmonicsDepthCard(document::AppModel& model, main::ContentController& controller,
                                       SmartRaw colorSmartRaw, SmartRaw depthSmartRaw, QWidget* parent,
                                       model::AnalyzerPreferences* analyzer)
    : kit::CardSurface(CARD_RADIUS, false, parent),
      model_(model),
      controller_(controller),
      analyzer_(analyzer ? *analyzer : model::AnalyzerPreferences::shared()) {
    setObjectName(QStringLiteral("colorCard"));
    setAccessibleName(QStringLiteral("Harmonics and depth"));
    auto* column = new QVBoxLayout(this);
    const int inset = int(CARD_RADIUS / 2);
    column->setContentsMargins(16 - inset, 16 - inset, 16 - inset, 16 - inset);
    column->setSpacing(16);

    // The header.
    auto* leading = new QWidget;
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(6);
    auto* label = new kit::TextLabel(QStringLiteral("COLOR"), kit::kitFont(Theme::Typography::control), Theme::textDim,
                                     leading);
    label->setTracking(0.55);
    leadingRow->addWidget(label);
    leadingRow->addWidget(new kit::TextLabel(QStringLiteral("Harmonics & depth"), kit::kitFont(10, QFont::Normal),
                                             Theme::textSecondary, leading));
    leadingRow->addWidget(new kit::InfoDot(QStringLiteral("COLOR"), kColorHelp, leading));
    auto* modes = new QWidget;
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(3);
    single_ = new ColorModeChip(QStringLiteral("Single Band"), QStringLiteral("square.fill"), true,
                                QStringLiteral("One band-pass chosen by the character. The mastering-safe default."), modes);
    single_->setObjectName(QStringLiteral("colorModeSingleBand"));
    multi_ = new ColorModeChip(
        QStringLiteral("Multiband"), QStringLiteral("square.split.1x2.fill"), false,
        QStringLiteral("Three bands at crossovers you place, each with its own drive, mix, character and trim, plus "
                       "linear-phase and oversampling options. The mid band is seeded from the Color amount you already "
                       "have."),
        modes);
    multi_->setObjectName(QStringLiteral("colorModeMultiband"));
    modeRow->addWidget(single_);
    modeRow->addWidget(multi_);
    connect(single_, &QAbstractButton::clicked, this, [this] { model_.setSaturatorMultiband(false); });
    connect(multi_, &QAbstractButton::clicked, this, [this] { model_.setSaturatorMultiband(true); });
    header_ = new kit::SectionModeHeader(320, leading, modes, nullptr, this);
    column->addWidget(header_);

    spectrum_ = new SingleBandSaturationSpectrumView(model_.realtimePlayer(), this);
    column->addWidget(spectrum_);
    spectrumFade_ = std::make_unique<kit::ViewTransition>(spectrum_);

    modules_ = new QWidget(this);
    modules_->setObjectName(QStringLiteral("colorCardModules"));
    color_ = new ColorModule(model_, std::move(colorSmartRaw), modules_);
    depth_ = new AnalogDepthModule(model_, std::move(depthSmartRaw), modules_);
    rule_ = new ColorCardRule(modules_);
    new kit::QuickFindTarget(color_, QStringLiteral("saturation"));
    new kit::QuickFindTarget(depth_, QStringLiteral("depth"));
    column->addWidget(modules_);
    column->addStretch(1);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::colorEnabled:
        case settings::Prop::drive:
        case settings::Prop::driveCharacter:
        case settings::Prop::saturatorMultiband:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::workspaceViewportHeight:
        case StateMember::processorFocused:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&analyzer_, &model::AnalyzerPreferences::valuesChanged, this, [this] { refresher_->request(); });
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { refresher_->request(); });
    refresh();
}

HarmonicsDepthCard::~HarmonicsDepthCard() = default;

void HarmonicsDepthCard::arrange(bool sideBySide) {
    if (arranged_ == sideBySide) return;
    arranged_ = sideBySide;
    sideBySide_ = sideBySide;
    delete modules_->layout();
    if (sideBySide) {
        auto* row = new QHBoxLayout(modules_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(20);
        rule_->setMinimumSize(1, 0);
        rule_->setMaximumSize(1, QWIDGETSIZE_MAX);
        row->addWidget(color_, 1, Qt::AlignTop);
        row->addWidget(rule_);
        row->addWidget(depth_, 1, Qt::AlignTop);
    } else {
        auto* stack = new QVBoxLayout(modules_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(16);
        rule_->setMinimumSize(0, 1);
        rule_->setMaximumSize(QWIDGETSIZE_MAX, 1);
        stack->addWidget(color_);
        stack->addWidget(rule_);
        stack->addWidget(depth_);
    }
}

void HarmonicsDepthCard::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const bool multiband = s.saturatorMultiband();
    single_->setOn(!multiband);
    multi_->setOn(multiband);
    // A switch of mode fades the spectrum in or out (a plain fade under reduce motion); the
    // first pass shows the mode as it is.
    if (!shownMultiband_) {
        spectrum_->setVisible(!multiband);
    } else if (*shownMultiband_ != multiband) {
        if (multiband) spectrumFade_->remove(kit::Motion::Transition{}, kit::Motion::tabFade);
        else spectrumFade_->insert(kit::Motion::Transition{}, kit::Motion::tabFade);
    }
    shownMultiband_ = multiband;
    spectrum_->setCharacter(QString::fromStdString(s.driveCharacter()));
    spectrum_->setEnabledState(colorProducing(s.colorEnabled(), s.drive()));
    const main::MainWindowState& state = controller_.state();
    const model::AnalyzerSpace size = analyzer_.size(QStringLiteral("Color"));
    const double viewport = state.workspaceViewportHeight();
    spectrum_->setSizing(size, viewport, state.processorFocused());
    color_->setSizing(size, viewport);
    arrange(colorModulesSideBySide(kit::EnvScope::widthTier(this), multiband));
}

}  // namespace velmar::ui::studio::color
