// The user's choice whether Velmar looks for a newer version by itself, kept in the preferences.
#include <QSettings>

#include "document/app_model.h"

namespace velmar::document {

void ModelCore::toggleAutomaticUpdateChecks() {
    setAutomaticallyChecksForUpdates(!automaticallyChecksForUpdates_);
    services_.preferences->setValue(QStringLiteral("velmar.automaticallyChecksForUpdates"),
                                    automaticallyChecksForUpdates_);
}

}  // namespace velmar::document
