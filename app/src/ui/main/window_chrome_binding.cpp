#include "ui/main/window_chrome_binding.h"

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "settings/settings_store.h"
#include "ui/kit/theme_state.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"

namespace velmar::ui::main {

using document::DocProp;
using playback::RealtimeEngine;

namespace {

std::optional<QString> windowChromeText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

}  // namespace

AppModelWindowHeader::AppModelWindowHeader(document::AppModel& model, ContentController& controller,
                                           WindowChromeHooks hooks, QObject* parent)
    : WindowHeaderModel(parent), model_(model), controller_(controller), hooks_(std::move(hooks)) {
    connect(&model_, &document::AppModel::documentChanged, this, [this](DocProp prop) {
        switch (prop) {
        case DocProp::inputURL:
        case DocProp::currentSessionURL:
        case DocProp::isSessionDirty:
        case DocProp::isExporting:
        case DocProp::stems:
        case DocProp::stemSessionName: Q_EMIT stateChanged(); break;
        default: break;
        }
    });
    // Studio shows with the stored mode and its cross-fade.
    connect(&controller_.state(), &MainWindowState::changed, this, [this](StateMember member) {
        if (member == StateMember::workspaceModeRaw) Q_EMIT stateChanged();
    });
    // An appearance chosen in the menu bar shows here once it is applied.
    connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, &WindowHeaderModel::stateChanged);
}

bool AppModelWindowHeader::hasInput() const { return model_.inputURL().has_value(); }
QString AppModelWindowHeader::fileName() const { return QString::fromStdString(model_.fileName()); }
QString AppModelWindowHeader::documentBaseName() const { return QString::fromStdString(model_.documentBaseName()); }
bool AppModelWindowHeader::isStemSession() const { return !model_.stems().empty(); }
bool AppModelWindowHeader::hasSessionURL() const { return model_.currentSessionURL().has_value(); }
bool AppModelWindowHeader::isSessionDirty() const { return model_.isSessionDirty(); }
bool AppModelWindowHeader::isExporting() const { return model_.isExporting(); }
bool AppModelWindowHeader::studioWorkspaceVisible() const { return controller_.studioWorkspaceVisible(); }

AppearanceChoice AppModelWindowHeader::appearance() const {
    return hooks_.appearance ? hooks_.appearance() : AppearanceChoice::dark;
}

void AppModelWindowHeader::setAppearance(AppearanceChoice choice) {
    if (hooks_.setAppearance) hooks_.setAppearance(choice);
    Q_EMIT stateChanged();
}

void AppModelWindowHeader::renameStemSession(const QString& draft) { model_.renameStemSession(draft.toStdString()); }

void AppModelWindowHeader::openAudio() {
    if (hooks_.openAudio) hooks_.openAudio();
}

void AppModelWindowHeader::saveSession() {
    if (hooks_.saveSession) hooks_.saveSession();
}

void AppModelWindowHeader::showQuickFind() { controller_.state().setShowingQuickFind(true); }
void AppModelWindowHeader::presentHelp() { controller_.presentHelp(); }
void AppModelWindowHeader::presentReview() { controller_.presentReview(tools::ReviewPage::overview); }
void AppModelWindowHeader::showExportOptions() { controller_.state().setShowingExportOptions(true); }

AppModelStatusBar::AppModelStatusBar(document::AppModel& model, QObject* parent)
    : StatusBarModel(parent), model_(model) {
    // The toast and the working state are worked out from many document values.
    connect(&model_, &document::AppModel::documentChanged, this, &StatusBarModel::stateChanged);
    RealtimeEngine& engine = model_.realtimePlayer();
    for (auto signal : {&RealtimeEngine::playingReferenceChanged, &RealtimeEngine::playingMasteredChanged,
                        &RealtimeEngine::masteredReadyChanged, &RealtimeEngine::liveEngineErrorChanged,
                        &RealtimeEngine::durationChanged})
        connect(&engine, signal, this, &StatusBarModel::stateChanged);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::analysis) Q_EMIT stateChanged();
    });
}

std::optional<QString> AppModelStatusBar::errorMessage() const { return windowChromeText(model_.errorMessage()); }
std::optional<QString> AppModelStatusBar::liveEngineError() const {
    return windowChromeText(model_.realtimePlayer().liveEngineError());
}
std::optional<QString> AppModelStatusBar::exportQualityWarning() const {
    return windowChromeText(model_.exportQualityWarning());
}
bool AppModelStatusBar::hasActivityToast() const { return model_.liveActivityToast().has_value(); }
bool AppModelStatusBar::isWorking() const { return model_.isWorking(); }
QString AppModelStatusBar::status() const { return QString::fromStdString(model_.status()); }
bool AppModelStatusBar::hasInput() const { return model_.inputURL().has_value(); }

std::optional<SongFormat> AppModelStatusBar::format() const {
    const auto& analysis = model_.settings().analysis();
    if (!analysis) return std::nullopt;
    return SongFormat{analysis->sampleRate, analysis->channels, analysis->durationSec};
}

bool AppModelStatusBar::playingReference() const { return model_.realtimePlayer().playingReference(); }
bool AppModelStatusBar::playingMastered() const { return model_.realtimePlayer().playingMastered(); }
bool AppModelStatusBar::masteredReady() const { return model_.realtimePlayer().masteredReady(); }
bool AppModelStatusBar::hasRenderedMaster() const { return model_.realtimePlayer().renderedMasterPlayer() != nullptr; }

}  // namespace velmar::ui::main
