#include "ui/studio/direction/direction_hero.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "document/app_model.h"
#include "smart/model_availability.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/studio_wrap_layout.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/popover.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/view_transition.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/direction/direction_look.h"
#include "ui/studio/direction/direction_popovers.h"

namespace velmar::ui::studio::direction {

using document::AppModel;
using kit::Theme;
using main::MainWindowState;
using main::StateMember;

namespace {

constexpr model::SmartIntent INTENTS[] = {model::SmartIntent::transparent, model::SmartIntent::balanced,
                                          model::SmartIntent::competitive};

const QString STEM_STALE = QStringLiteral(
    "Bus settings were measured before stem files, repairs, or trims changed. Recheck Analysis to match the current sum, "
    "or keep them as they are.");
const QString UNCOMPRESS_STALE = QStringLiteral(
    "These settings were measured before Uncompress was applied. Recheck to match the repaired source, or keep them as "
    "they are.");

// A warning that only informs: the symbol and the wrapping text in the warning ink, on a faint
// warning fill with a stronger warning border.
class StaleBanner final : public QWidget {
public:
    StaleBanner(const QString& name, const QString& icon, const QString& text, QWidget* parent) : QWidget(parent) {
        setObjectName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 6, 9, 6);
        row->setSpacing(6);
        row->addWidget(new kit::GlyphView(icon, 10, Theme::Semantic::warningInk, this), 0, Qt::AlignVCenter);
        auto* words = new kit::TextLabel(text, kit::kitFont(11, QFont::DemiBold), Theme::Semantic::warningInk, this);
        words->setWrapping(true);
        row->addWidget(words, 1);
        setAccessibleName(text);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        QColor fill = Theme::meterWarn.toQColor();
        fill.setAlphaF(0.1f);
        QColor border = Theme::meterWarn.toQColor();
        border.setAlphaF(0.34f);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
};

// Whether the on-device music-context model that Sound Context needs is installed.
std::optional<QString> contextUnavailableReason(const AppModel& model) {
    for (const auto& availability : model.smartModelAvailability()) {
        if (availability.reason == smart::SOUND_CONTEXT_MODEL_MISSING) return QString::fromStdString(availability.reason);
    }
    return std::nullopt;
}

}  // namespace

DirectionHero::DirectionHero(AppModel& model, main::ContentController& controller, QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller) {
    setObjectName(QStringLiteral("directionHero"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    heading->addWidget(label(QStringLiteral("Smart direction"), 15, QFont::Black, Theme::textPrimary, this));
    subtitle_ = label(QString(), 10, QFont::Normal, Theme::textSecondary, this);
    heading->addWidget(subtitle_);
    top->addLayout(heading);
    top->addStretch(1);
    auto* picker = new QHBoxLayout;
    picker->setSpacing(6);
    for (const model::SmartIntent intent : INTENTS) {
        auto* button = new kit::VelmarOptionChip(intentLabel(intent), QStringLiteral("sparkles"), false, true, this);
        button->setMinimumWidth(78);
        connect(button, &QAbstractButton::clicked, this, [this, intent] {
            model_.setSmartIntent(intent, std::nullopt, std::nullopt);
        });
        picker->addWidget(button);
        intents_.push_back(button);
    }
    top->addLayout(picker);
    column->addLayout(top);

    auto* actions = new QWidget(this);
    auto* flow = new kit::StudioWrapLayout(8, 10, actions);
    revert_ = new kit::VelmarChip(QStringLiteral("Revert to Smart"), QStringLiteral("wand.and.stars"),
                                  kit::VelmarChipKind::quiet, true, true, std::nullopt, false, actions);
    kit::tip(revert_, QStringLiteral("Revert input gain, EQ, stereo, character, dynamics, and loudness back to the last "
                                     "Smart Analysis recommendation."));
    connect(revert_, &QAbstractButton::clicked, this, [this] { model_.revertToSmartRecommendation(); });
    flow->addWidget(revert_);
    analyse_ = new kit::VelmarChip(QStringLiteral("Perform Smart Analysis"), QStringLiteral("wand.and.stars"),
                                   kit::VelmarChipKind::primary, true, true, ANALYSIS_RUNNING, false, actions);
    connect(analyse_, &QAbstractButton::clicked, this,
            [this] { model_.analyzeAudio(std::nullopt, std::nullopt, std::nullopt); });
    flow->addWidget(analyse_);
    recheck_ = new kit::VelmarChip(QStringLiteral("Recheck Analysis"), QStringLiteral("arrow.clockwise"),
                                   kit::VelmarChipKind::quiet, true, true, ANALYSIS_RUNNING, false, actions);
    connect(recheck_, &QAbstractButton::clicked, this,
            [this] { model_.analyzeAudio(std::nullopt, std::nullopt, std::nullopt); });
    flow->addWidget(recheck_);
    boundaries_ = new kit::VelmarChip(QStringLiteral("Boundaries"), QStringLiteral("slider.horizontal.3"),
                                      kit::VelmarChipKind::quiet, true, true, std::nullopt, false, actions);
    kit::tip(boundaries_, QStringLiteral("Choose which sections Smart Analysis may change. These boundaries are saved with "
                                         "this session."));
    connect(boundaries_, &QAbstractButton::clicked, this, [this] {
        auto& state = controller_.state();
        state.setShowingSmartAnalysisBoundaries(!state.showingSmartAnalysisBoundaries());
    });
    flow->addWidget(boundaries_);
    const auto unavailable = contextUnavailableReason(model_);
    context_ = new kit::VelmarChip(QStringLiteral("Context"), QStringLiteral("waveform.badge.magnifyingglass"),
                                   kit::VelmarChipKind::quiet, true, !unavailable, unavailable, false, actions);
    if (!unavailable) {
        kit::tip(context_, QStringLiteral("Optionally guide Smart Analysis with one or two broad musical influences. Auto "
                                          "Detect remains the default, and measured audio always controls safety decisions."));
    }
    connect(context_, &QAbstractButton::clicked, this, [this] {
        auto& state = controller_.state();
        state.setShowingSmartSoundContext(!state.showingSmartSoundContext());
    });
    flow->addWidget(context_);
    column->addWidget(actions);

    stemBanner_ = new StaleBanner(QStringLiteral("stemStaleBanner"), QStringLiteral("square.stack.3d.up"), STEM_STALE, this);
    column->addWidget(stemBanner_);
    uncompressBanner_ = new StaleBanner(QStringLiteral("uncompressStaleBanner"), QStringLiteral("clock.arrow.circlepath"),
                                        UNCOMPRESS_STALE, this);
    column->addWidget(uncompressBanner_);
    stemFade_ = std::make_unique<kit::ViewTransition>(stemBanner_);
    uncompressFade_ = std::make_unique<kit::ViewTransition>(uncompressBanner_);

    connect(&controller_.state(), &MainWindowState::changed, this, [this](StateMember member) {
        if (member == StateMember::showingSmartAnalysisBoundaries || member == StateMember::showingSmartSoundContext)
            syncPopovers();
    });
    refresh();
}

DirectionHero::~DirectionHero() = default;

QString DirectionHero::subtitle() const { return subtitle_->text(); }

QStringList DirectionHero::actionTitles() const {
    QStringList titles;
    for (const auto* chip : {revert_, analyse_, recheck_, boundaries_, context_}) {
        if (!chip->isHidden()) titles << chip->title();
    }
    return titles;
}

kit::VelmarChip* DirectionHero::analyseChip() const { return analyse_->isHidden() ? recheck_ : analyse_; }

bool DirectionHero::stemBannerShown() const { return !stemBanner_->isHidden() && !stemFade_->leaving(); }
bool DirectionHero::uncompressBannerShown() const {
    return !uncompressBanner_->isHidden() && !uncompressFade_->leaving();
}
double DirectionHero::stemBannerOpacity() const { return stemBanner_->isHidden() ? 0.0 : stemFade_->opacity(); }
double DirectionHero::uncompressBannerOpacity() const {
    return uncompressBanner_->isHidden() ? 0.0 : uncompressFade_->opacity();
}

void DirectionHero::refresh() {
    HeroInputs inputs;
    inputs.analysed = model_.settings().analysis().has_value();
    inputs.hasSmartChanges = model_.hasSmartRecommendationChanges();
    inputs.analyzing = model_.isAnalyzing();
    inputs.initialProcessing = model_.isInitialProcessing();
    const HeroState state = heroState(inputs);
    subtitle_->setText(state.subtitle);
    const model::SmartIntent current = model_.smartIntent();
    for (std::size_t i = 0; i < intents_.size(); ++i) {
        auto* button = intents_[i];
        button->setEnabled(state.intentsEnabled);
        button->setDisabledReason(state.intentsEnabled ? std::nullopt : std::optional<QString>(INTENT_LOCKED));
        button->setOn(INTENTS[i] == current);
        kit::tip(button, intentTip(INTENTS[i], !state.intentsEnabled));
    }
    revert_->setVisible(state.showsRevert);
    // The analyse chip changes its kind with the analysis: the two forms, one shown.
    analyse_->setVisible(state.analyseIsPrimary);
    recheck_->setVisible(!state.analyseIsPrimary);
    for (auto* chip : {analyse_, recheck_}) {
        chip->setEnabled(state.analyseEnabled);
        kit::tip(chip, state.analyseTip);
    }
    // The model decides when the analysed stems no longer match the ones loaded now.
    const bool stemStale = model_.settings().stemAnalysisStaleVisible();
    const bool uncompressStale = model_.smartAnalysisPredatesUncompress();
    if (!bannersShown_) {
        stemBanner_->setVisible(stemStale);
        uncompressBanner_->setVisible(uncompressStale);
        bannersShown_ = true;
    } else {
        // A plain opacity change, turning back from where it is when the state flips again.
        for (auto [fade, on] : {std::pair{stemFade_.get(), stemStale}, std::pair{uncompressFade_.get(), uncompressStale}}) {
            if (on) fade->insert(kit::Motion::Transition{}, kit::Motion::soft);
            else fade->remove(kit::Motion::Transition{}, kit::Motion::soft);
        }
    }
    // A flag raised before the hero existed (the menu's route to the boundaries) opens its popover
    // once the chips are laid out.
    syncPopovers();
}

void DirectionHero::syncPopovers() {
    auto& state = controller_.state();
    if (state.showingSmartAnalysisBoundaries() && !boundariesPopover_) {
        auto* content = new SmartBoundariesPopover(model_);
        boundariesPopover_ = new kit::Popover(boundaries_, content, this);
        boundariesPopover_->setFill(Theme::overlayFill);
        connect(boundariesPopover_, &kit::Popover::dismissed, this,
                [this] { controller_.state().setShowingSmartAnalysisBoundaries(false); });
        boundariesPopover_->open();
    } else if (!state.showingSmartAnalysisBoundaries() && boundariesPopover_) {
        boundariesPopover_->dismiss();
        boundariesPopover_->deleteLater();
        boundariesPopover_ = nullptr;
    }
    if (state.showingSmartSoundContext() && !contextPopover_) {
        auto* content = new SoundContextPopover(model_, [this] { controller_.state().setShowingSmartSoundContext(false); });
        contextPopover_ = new kit::Popover(context_, content, this);
        contextPopover_->setFill(Theme::overlayFill);
        connect(contextPopover_, &kit::Popover::dismissed, this,
                [this] { controller_.state().setShowingSmartSoundContext(false); });
        contextPopover_->open();
    } else if (!state.showingSmartSoundContext() && contextPopover_) {
        contextPopover_->dismiss();
        contextPopover_->deleteLater();
        contextPopover_ = nullptr;
    }
}

}  // namespace velmar::ui::studio::direction
