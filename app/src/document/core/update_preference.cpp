// The user's choice whether Velmar looks for a newer version by itself, kept in the preferences.
#include <QSettings>

#include "document/core/app_model.h"

namespace velmar::document {

void AppModel::toggleAutomaticUpdateChecks() {
    setAutomaticallyChecksForUpdates(!automaticallyChecksForUpdates_);
    services_.preferences->setValue(QStringLiteral("velmar.automaticallyChecksForUpdates"),
                                    automaticallyChecksForUpdates_);
}

}  // namespace velmar::document
