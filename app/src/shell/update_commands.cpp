// The application's update commands: the menu's check, the automatic-check choice and the
// background check shortly after launch.
#include "document/app_model.h"
#include "shell/app_delegate.h"
#include "shell/update_checker.h"
#include "ui/kit/motion.h"

namespace velmar::shell {

UpdateChecker& AppDelegate::updateChecker() {
    if (!updateChecker_) {
        UpdateChecker::Services checker;
        checker.prompter = services_.prompter;
        checker.feed = services_.updateFeed ? *services_.updateFeed : UpdateFeed::fromBuild();
        checker.currentVersion = APP_VERSION;
        checker.network = services_.network;
        checker.openURL = services_.openURL;
        updateChecker_ = std::make_unique<UpdateChecker>(std::move(checker));
    }
    return *updateChecker_;
}

void AppDelegate::checkForUpdates() { updateChecker().checkForUpdates(); }

void AppDelegate::toggleAutomaticUpdateChecks() {
    // Stored even where this build has no feed: a later build with one follows the choice.
    ensureModel().toggleAutomaticUpdateChecks();
    validateMenus();
}

void AppDelegate::scheduleBackgroundUpdateCheck() {
    if (!model_ || !model_->automaticallyChecksForUpdates()) return;
    QPointer<AppDelegate> guard(this);
    ui::kit::uiScheduler().schedule(BACKGROUND_UPDATE_CHECK_DELAY, [guard] {
        if (guard) guard->updateChecker().checkForUpdatesInBackground();
    });
}

}  // namespace velmar::shell
