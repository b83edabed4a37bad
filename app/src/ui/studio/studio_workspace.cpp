#include "ui/studio/studio_workspace.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/quick_find_target.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/workspace_state.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/visible_work.h"
#include "ui/studio/direction/direction_card.h"
#include "ui/studio/loudness/loudness_card_body.h"
#include "ui/studio/character/character_card.h"
#include "ui/studio/color/harmonics_depth_card.h"
#include "ui/studio/dynamics/dynamics_card.h"
#include "ui/studio/stems/stems_card.h"
#include "ui/studio/stereo/stereo_field_card.h"
#include "ui/studio/studio_changed_controls.h"
#include "ui/studio/studio_control.h"
#include "ui/studio/studio_processor_toolbar.h"
#include "ui/studio/studio_surfaces.h"
#include "ui/studio/temporal_panel.h"
#include "ui/studio/tone/tone_processing_content.h"
#include "ui/studio/tone/tone_tab.h"

namespace velmar::ui::studio {

using kit::Theme;
using main::AppResetTarget;
using main::MainWindowState;
using main::ProcessingTab;
using main::StateMember;

namespace {

// The dimming over a switched-off section: a rounded shade, taking no clicks.
class StudioBypassDimming final : public QWidget {
public:
    explicit StudioBypassDimming(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("studioBypassDimming"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        kit::repaintOnThemeChange(this);
    }
    void setOpacity(double opacity) {
        if (opacity_ == opacity) return;
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, Theme::sink(0.22).resolve());
    }

private:
    double opacity_ = 1.0;
};

// The Smart-apply flash: an accent fill and an inside accent border, at their alphas times the
// flash's opacity.
class StudioApplyFlash final : public QWidget {
public:
    explicit StudioApplyFlash(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("studioSmartApplyFlash"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setVisible(false);
    }
    void setOpacity(double opacity) {
        if (opacity_ == opacity) return;
        opacity_ = opacity;
        // Hidden while clear: a shown overlay, even one that draws nothing, is painted again
        // wherever anything under it repaints (a dragged node, a playing meter).
        setVisible(opacity_ > 0.0);
        update();
    }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (opacity_ <= 0.0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = StudioWorkspace::FLASH_RADIUS;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), r, r);
        painter.fillPath(shape, Theme::accent.withAlpha(StudioWorkspace::FLASH_FILL_ALPHA * opacity_).toQColor());
        const double pen = StudioWorkspace::FLASH_BORDER_WIDTH;
        QPainterPath border;
        border.addRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), r - pen / 2, r - pen / 2);
        painter.setPen(QPen(Theme::accent.withAlpha(StudioWorkspace::FLASH_BORDER_ALPHA * opacity_).toQColor(), pen));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }

private:
    double opacity_ = 0.0;
};

// The outlines Quick Find lights on a section's panel, one per destination it holds (until the
// section's own panels carry theirs).
void studioQuickFindTargets(QWidget* panel, std::initializer_list<const char*> destinations) {
    for (const char* destination : destinations) new kit::QuickFindTarget(panel, QString::fromUtf8(destination));
}

// A layer of the content: its own column, top-aligned.
QWidget* studioLayer(const QString& name, QWidget* parent) {
    auto* layer = new QWidget(parent);
    layer->setObjectName(name);
    auto* column = new QVBoxLayout(layer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    return layer;
}

}  // namespace

std::optional<int> studioBypassedPanelOffset(ProcessingTab tab) {
    switch (tab) {
    case ProcessingTab::tone: return 170;
    case ProcessingTab::stereo: return 360;
    case ProcessingTab::loudness: return 92;
    default: return std::nullopt;
    }
}

std::optional<AppResetTarget> studioResetTarget(ProcessingTab tab, bool saturatorMultiband) {
    switch (tab) {
    case ProcessingTab::stems:
    case ProcessingTab::direction: return std::nullopt;
    case ProcessingTab::tone: return AppResetTarget::tone;
    case ProcessingTab::stereo: return AppResetTarget::stereo;
    case ProcessingTab::character: return AppResetTarget::character;
    case ProcessingTab::color: return saturatorMultiband ? AppResetTarget::colorMultiband : AppResetTarget::colorSingle;
    case ProcessingTab::dynamics: return AppResetTarget::dynamics;
    case ProcessingTab::loudness: return AppResetTarget::loudness;
    }
    return std::nullopt;
}

std::optional<model::StudioProcessor> studioTabProcessor(ProcessingTab tab) {
    switch (tab) {
    case ProcessingTab::tone: return model::StudioProcessor::tone;
    case ProcessingTab::stereo: return model::StudioProcessor::stereo;
    case ProcessingTab::character: return model::StudioProcessor::character;
    case ProcessingTab::color: return model::StudioProcessor::color;
    case ProcessingTab::dynamics: return model::StudioProcessor::dynamics;
    case ProcessingTab::loudness: return model::StudioProcessor::loudness;
    default: return std::nullopt;
    }
}

QString studioLightContentID(ProcessingTab tab) {
    if (tab == ProcessingTab::tone || tab == ProcessingTab::stereo) return QStringLiteral("parked");
    return studioTabName(tab);
}

StudioWorkspace::StudioWorkspace(document::AppModel& model, main::ContentController& controller,
                                 kit::StudioGuidance* guidance, QWidget* parent,
                                 main::SmartCheckViewFactories smartCheck, stems::StemFilePicker pickStemFiles)
    : QWidget(parent), model_(model), controller_(controller), guidance_(guidance), smartCheck_(std::move(smartCheck)),
      pickStemFiles_(std::move(pickStemFiles)) {
    setObjectName(QStringLiteral("processingWorkspace"));
    setAccessibleName(QStringLiteral("Studio processors"));
    // Cards and modules inside draw in the Studio look.
    kit::EnvScope::set(this, kit::EnvKey::velmarStudioSurface, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    toolbar_ = new StudioProcessorToolbar(model_, controller_.state(), [this] { requestReset(); }, this);
    column->addWidget(toolbar_);

    contentArea_ = new QWidget(this);
    contentArea_->setObjectName(QStringLiteral("studioContentArea"));
    auto* content = new QVBoxLayout(contentArea_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    layers_ = new QWidget(contentArea_);
    layers_->setObjectName(QStringLiteral("processingTabContent"));
    auto* stack = new QVBoxLayout(layers_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    toneLayer_ = studioLayer(QStringLiteral("studioToneLayer"), layers_);
    // The reference is picked through the same audio open panel of the shell as the stems.
    tone::ToneAudioPicker pickReference;
    if (pickStemFiles_) {
        pickReference = [pick = pickStemFiles_](const QString& message,
                                                const QString& prompt) -> std::optional<std::string> {
            const std::vector<std::string> chosen = pick(stems::StemFilePanel{message, prompt, false});
            if (chosen.empty()) return std::nullopt;
            return chosen.front();
        };
    }
    toneTab_ = new tone::ToneTab(model_, controller_, std::move(pickReference), toneLayer_);
    toneContent_ = toneTab_->mixEQ();
    QWidget* tonePanel = toneTab_;
    studioQuickFindTargets(tonePanel, {"tone"});
    toneLayer_->layout()->addWidget(tonePanel);
    stack->addWidget(toneLayer_);
    stereoLayer_ = studioLayer(QStringLiteral("studioStereoLayer"), layers_);
    stereoCard_ = new stereo::StereoFieldCard(model_, controller_, stereoLayer_);
    stereoLayer_->layout()->addWidget(stereoCard_);
    stack->addWidget(stereoLayer_);
    lightLayer_ = studioLayer(QStringLiteral("studioLightLayer"), layers_);
    stack->addWidget(lightLayer_);
    content->addWidget(layers_);
    changedControls_ = new StudioChangedControls(
        model_, [this] { controller_.state().setStudioChangedOnly(false); }, contentArea_);
    content->addWidget(changedControls_);
    column->addWidget(contentArea_);
    column->addStretch(1);
    contentArea_->installEventFilter(this);

    dimming_ = new StudioBypassDimming(contentArea_);
    panelHost_ = new QWidget(contentArea_);
    panelHost_->setObjectName(QStringLiteral("studioBypassedPanelHost"));
    panelHost_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* host = new QVBoxLayout(panelHost_);
    host->setContentsMargins(0, 0, 0, 0);
    panel_ = new kit::VelmarStatePanel(kit::VelmarWorkspaceState::bypassed, std::nullopt, std::nullopt,
                                       kit::VelmarStatePanelStyle::panel, std::nullopt, {}, {}, PANEL_MIN_HEIGHT,
                                       panelHost_);
    panel_->setObjectName(QStringLiteral("studioBypassedPanel"));
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 0);
    shadow->setColor(Theme::meterWarn.withAlpha(0.16).toQColor());
    panel_->setGraphicsEffect(shadow);
    host->addWidget(panel_);
    panelHost_->setGraphicsEffect(new QGraphicsOpacityEffect(panelHost_));
    dimming_->hide();
    panelHost_->hide();
    bypassAnimator_ = std::make_unique<kit::Animator>([this](double value) { showBypass(value); }, 0.0);
    tabFade_ = std::make_unique<kit::Animator>([this](double value) { showTabFade(value); }, 1.0);

    flash_ = new StudioApplyFlash(this);
    flashAnimator_ = std::make_unique<kit::Animator>(
        [this](double value) { static_cast<StudioApplyFlash*>(flash_)->setOpacity(value); },
        model_.smartApplyFlash() ? 1.0 : 0.0);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::toneEnabled || prop == settings::Prop::stereoEnabled ||
            prop == settings::Prop::loudnessEnabled || prop == settings::Prop::saturatorMultiband) {
            refresher_->request();
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartApplyFlash) {
            flashAnimator_->animateTo(model_.smartApplyFlash() ? 1.0 : 0.0, kit::Motion::soft);
        }
        refresher_->request();
    });
    connect(&controller_.state(), &MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::selectedProcessingTab:
        case StateMember::studioChangedOnly:
        case StateMember::showStereoStemEQ:
        case StateMember::displayedWorkspaceMode:
        case StateMember::workspaceModeRaw:
            refresher_->request();
            break;
        case StateMember::processorFocused:
            startTabFade();
            break;
        default: break;
        }
    });
    refresh();
}

StudioWorkspace::~StudioWorkspace() = default;

ProcessingTab StudioWorkspace::displayedTab() const {
    return main::displayedProcessingTab(controller_.state().selectedProcessingTab(), !model_.stems().empty());
}

bool StudioWorkspace::changedFilterActive() const { return controller_.studioChangedFilterActive(displayedTab()); }

std::optional<bool> StudioWorkspace::enableSwitch() const {
    const settings::SettingsStore& settings = model_.settings();
    switch (displayedTab()) {
    case ProcessingTab::tone: return settings.toneEnabled();
    case ProcessingTab::stereo: return settings.stereoEnabled();
    case ProcessingTab::loudness: return settings.loudnessEnabled();
    default: return std::nullopt;
    }
}

bool StudioWorkspace::showsBypass() const {
    const std::optional<bool> on = enableSwitch();
    return on && !*on && !changedFilterActive();
}

double StudioWorkspace::bypassOpacity() const { return bypassAnimator_->value(); }

void StudioWorkspace::showBypass(double opacity) {
    static_cast<StudioBypassDimming*>(dimming_)->setOpacity(opacity);
    static_cast<QGraphicsOpacityEffect*>(panelHost_->graphicsEffect())->setOpacity(opacity);
    dimming_->setVisible(opacity > 0.0);
    panelHost_->setVisible(opacity > 0.0);
}

double StudioWorkspace::tabFadeOpacity() const { return tabFade_->value(); }

void StudioWorkspace::startTabFade() {
    // Reduce motion turns the token into the plain short fade; with animations off it jumps to 1.
    tabFade_->jumpTo(0.0);
    tabFade_->animateTo(1.0, kit::Motion::tabFade);
}

void StudioWorkspace::showTabFade(double opacity) {
    // The opacity pass renders the layers offscreen: only while the fade runs.
    if (opacity >= 1.0) {
        layers_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(layers_->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(layers_);
        layers_->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

double StudioWorkspace::flashOpacity() const { return static_cast<StudioApplyFlash*>(flash_)->opacity(); }

void StudioWorkspace::requestReset() {
    const auto target = studioResetTarget(displayedTab(), model_.settings().saturatorMultiband());
    if (target) controller_.state().setPendingAppReset(*target);
}

void StudioWorkspace::flush() { refresher_->flush(); }

void StudioWorkspace::rebuildLightContent(ProcessingTab tab) {
    const QString id = studioLightContentID(tab);
    if (lightContent_ && id == lightContentID_) return;
    if (lightContent_) {
        lightContent_->hide();
        lightContent_->deleteLater();
    }
    lightContentID_ = id;
    switch (tab) {
    case ProcessingTab::tone:
    case ProcessingTab::stereo:
        lightContent_ = new QWidget(lightLayer_);
        break;
    case ProcessingTab::stems:
        lightContent_ = new stems::StemsCard(model_, controller_, pickStemFiles_, lightLayer_);
        break;
    case ProcessingTab::direction:
        lightContent_ = new direction::DirectionCard(model_, controller_, lightLayer_, smartCheck_);
        break;
    case ProcessingTab::character:
        lightContent_ = new character::CharacterCard(model_, controller_, lightLayer_);
        break;
    case ProcessingTab::color:
        lightContent_ = new color::HarmonicsDepthCard(
            model_, controller_,
            [this] {
                return studioControlSmartRaw(StudioControl::color, model_.smartRecommendationState(),
                                             model_.smartAnalysisBlockedSections());
            },
            [this] {
                return studioControlSmartRaw(StudioControl::depth, model_.smartRecommendationState(),
                                             model_.smartAnalysisBlockedSections());
            },
            lightLayer_);
        break;
    case ProcessingTab::dynamics: {
        const auto smart = [this](StudioControl control) {
            return [this, control] {
                return studioControlSmartRaw(control, model_.smartRecommendationState(),
                                             model_.smartAnalysisBlockedSections());
            };
        };
        dynamics::DynamicsCardSources sources;
        sources.compression1 = smart(StudioControl::compression);
        sources.compression2 = smart(StudioControl::compression2);
        sources.lowEnd = smart(StudioControl::lowEnd);
        sources.impact = [this](int band, bool sustain) {
            return studioImpactReference(band, sustain, model_.smartRecommendationState(),
                                         model_.smartAnalysisBlockedSections());
        };
        sources.temporalPanel = [this](QWidget* parent) -> QWidget* {
            auto* temporal = new TemporalPanel(
                model_.settings().precision().temporal, [this] { model_.checkpoint(); },
                [this] {
                    if (!model_.settings().dynamicsEnabled()) model_.settings().setDynamicsEnabled(true);
                },
                parent);
            connect(temporal, &TemporalPanel::settingsEdited, temporal, [this](const model::TemporalSettings& settings) {
                model::PrecisionSettings precision = model_.settings().precision();
                precision.temporal = settings;
                model_.settings().setPrecision(precision);
            });
            connect(&model_.settings(), &settings::SettingsStore::propertyChanged, temporal,
                    [this, temporal](settings::Prop prop) {
                        if (prop == settings::Prop::precision) temporal->setSettings(model_.settings().precision().temporal);
                    });
            return temporal;
        };
        lightContent_ = new dynamics::DynamicsCard(model_, controller_, std::move(sources), lightLayer_);
        break;
    }
    case ProcessingTab::loudness:
        lightContent_ = new loudness::LoudnessCardBody(model_, controller_, lightLayer_);
        studioQuickFindTargets(lightContent_, {"loudness"});
        break;
    }
    lightContent_->setProperty("velmarLightContentID", id);
    lightLayer_->layout()->addWidget(lightContent_);
    // Made after the layer was shown: shown now, not on a later turn.
    lightContent_->show();
}

void StudioWorkspace::refresh() {
    const ProcessingTab tab = displayedTab();
    const bool studio = controller_.studioWorkspaceVisible();
    const bool filter = changedFilterActive();
    if (lastTab_ != tab) {
        // No stale hint of the previous section.
        if (lastTab_ && guidance_) guidance_->reset();
        if (lastTab_) startTabFade();
        lastTab_ = tab;
    }
    const bool hasSection = tab != ProcessingTab::stems && tab != ProcessingTab::direction;
    toolbar_->setVisible(hasSection && !(tab == ProcessingTab::tone && controller_.state().showStereoStemEQ()));
    if (const std::optional<model::StudioProcessor> processor = studioTabProcessor(tab)) {
        toolbar_->setProcessor(*processor);
        changedControls_->setProcessor(*processor);
    }

    rebuildLightContent(tab);
    const ProcessingTab selected = controller_.state().selectedProcessingTab();
    // Tone and Stereo follow the selected tab; the other layer holds whatever else is displayed.
    const std::pair<QWidget*, bool> layers[] = {
        {toneLayer_, selected == ProcessingTab::tone},
        {stereoLayer_, selected == ProcessingTab::stereo},
        {lightLayer_, tab != ProcessingTab::tone && tab != ProcessingTab::stereo},
    };
    for (size_t i = 0; i < std::size(layers); ++i) {
        const auto& [layer, shown] = layers[i];
        layer->setVisible(shown);
        const bool active = shown && studio && !filter;
        // Marking a layer repaints the whole of it: only when its state changes, not with every
        // refresh (a refresh follows each edit, so a drag would repaint the whole section a step).
        if (layersActive_[i] != active) {
            kit::velmarActiveSurface(layer, active);
            layersActive_[i] = active;
        }
        kit::EnvScope::set(layer, kit::EnvKey::tooltipsEnabled, active);
    }
    layers_->setVisible(!filter);
    changedControls_->setVisible(filter);

    // The switch fades them with the micro motion; a change of tab or filter shows its own state at once.
    const double target = showsBypass() ? 1.0 : 0.0;
    const bool sameView = bypassTab_ == tab && bypassFilter_ == filter;
    bypassTab_ = tab;
    bypassFilter_ = filter;
    if (sameView) {
        bypassAnimator_->animateTo(target, kit::Motion::micro);
    } else {
        bypassAnimator_->jumpTo(target);
    }
    showBypass(bypassAnimator_->value());
    placeOverlays();
}

void StudioWorkspace::placeOverlays() {
    const QRect area = contentArea_->rect();
    dimming_->setGeometry(0, DIMMING_TOP, area.width(), std::max(0, area.height() - DIMMING_TOP));
    dimming_->raise();
    const int width = std::min(PANEL_MAX_WIDTH, area.width());
    const int offset = studioBypassedPanelOffset(displayedTab()).value_or(0);
    const int height = panelHost_->sizeHint().height();
    panelHost_->setGeometry((area.width() - width) / 2, offset, width, height);
    panelHost_->raise();
    flash_->setGeometry(rect());
    flash_->raise();
}

void StudioWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool StudioWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == contentArea_ && event->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void StudioWorkspace::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (guidance_) guidance_->reset();
}

}  // namespace velmar::ui::studio
