// The offer to restore an interrupted session: at launch when no documents wait, and from
// "Recover Interrupted Session…". The copies are listed, claimed and discarded through the
// recovery controller's store; a restore opens the claimed copy's package as a recovery.
#include <QDateTime>
#include <QLocale>

#include "document/app_model.h"
#include "document/recovery/session_recovery_controller.h"
#include "model/records/record.h"
#include "shell/app_delegate.h"

namespace velmar::shell {

std::string recoveryOfferItem(const model::SessionRecoveryRecord& record) {
    const QDateTime savedAt =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(record.savedAt.unixSeconds() * 1000.0)).toLocalTime();
    const QLocale locale;
    // The abbreviated date and the shortened time (hours and minutes) of the user's locale.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    const QString when = locale.toString(savedAt.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
                         locale.toString(savedAt.time(), timeFormat);
    return model::recoveryNameBytes(record.name) + " \u00B7 " + when.toStdString();
}

Alert recoveryOfferAlert(const std::vector<model::SessionRecoveryRecord>& records) {
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.message = "Restore an interrupted session?";
    alert.informative =
        "Velmar kept a recovery checkpoint with your settings, repairs, and saved versions. Restore it, then save a "
        "session to keep the recovered work. The original audio files still need to be available.";
    alert.buttons = {"Restore", "Later", "Discard Checkpoint"};
    // Closing the offer deletes nothing: it answers "Later".
    alert.escapeButton = 1;
    for (const auto& record : records) alert.choices.push_back(recoveryOfferItem(record));
    return alert;
}

document::SessionRecoveryController* AppDelegate::recoveryController() const {
    if (!model_) return nullptr;
    return dynamic_cast<document::SessionRecoveryController*>(model_->recoveryController());
}

void AppDelegate::startSessionRecovery() {
    document::AppModel& model = ensureModel();
    if (model.recoveryController()) return;
    document::SessionRecoveryStore store = services_.recoveryRoot
                                               ? document::SessionRecoveryStore(*services_.recoveryRoot)
                                               : document::SessionRecoveryStore::applicationStore();
    auto controller = std::make_unique<document::SessionRecoveryController>(
        document::recoveryModelOf(model), std::move(store), model.scheduler());
    document::SessionRecoveryController& started = *controller;
    model.setRecoveryController(std::move(controller));
    started.start();
}

void AppDelegate::offerInterruptedSessionRecovery(bool showWhenEmpty) {
    document::SessionRecoveryController* controller = recoveryController();
    if (!controller) return;
    const document::SessionRecoveryStore store = controller->store();
    const std::vector<model::SessionRecoveryRecord> records = store.available();
    if (records.empty()) {
        if (showWhenEmpty) {
            services_.prompter->ask(Alert{Alert::Style::warning, "No interrupted sessions to recover",
                                          "Recovery checkpoints appear here after an interrupted run. Closing a "
                                          "session or quitting normally clears its recovery checkpoint.",
                                          {"OK"}, 0});
        }
        return;
    }
    int chosen = -1;
    const int button = services_.prompter->askChoosing(recoveryOfferAlert(records), chosen);
    if (chosen < 0 || static_cast<size_t>(chosen) >= records.size()) return;
    try {
        // Claimed whichever button was pressed: a copy another running Velmar took is left alone.
        std::optional<model::SessionRecoveryCandidate> candidate = store.claim(records[static_cast<size_t>(chosen)].id);
        if (!candidate) return;
        if (button == 2) {
            store.remove(*candidate->lease);
            store.removeUnusedCopies(candidate->record.documentID, std::nullopt);
            return;
        }
        if (button != 0) return;  // "Later": the claim ends with the candidate, the copy stays
        if (model_->inputURL() && !confirmCloseCurrentSession()) return;
        model_->loadSession(
            candidate->package,
            [this](model::SessionFileRole role, const QString& storedPath) {
                return promptForMissingFile(role, storedPath);
            },
            candidate);
        validateMenus();
    } catch (const model::SessionLoadError& error) {
        if (error.kind() == model::SessionLoadError::Kind::userCancelled) return;
        services_.prompter->ask(Alert{Alert::Style::warning, "Could not restore the checkpoint.", error.what(), {"OK"}, 0});
    } catch (const model::DecodeError&) {
        services_.prompter->ask(Alert{Alert::Style::warning, "Could not restore the checkpoint.",
                                      "The checkpoint is damaged or was not written by Velmar.", {"OK"}, 0});
    } catch (const std::exception& error) {
        services_.prompter->ask(Alert{Alert::Style::warning, "Could not restore the checkpoint.", error.what(), {"OK"}, 0});
    }
}

}  // namespace velmar::shell
