#include "shell/app_icon.h"

#include <QString>

namespace velmar::shell {

QIcon applicationIcon() {
    QIcon themed = QIcon::fromTheme(QString::fromLatin1(APPLICATION_ID));
    if (!themed.isNull()) return themed;
    QIcon drawn(QString::fromLatin1(APPLICATION_ICON_RESOURCE));
    // A resource that is missing still makes an icon object; it counts only with a picture.
    if (drawn.availableSizes().isEmpty() && drawn.pixmap(16, 16).isNull()) return {};
    return drawn;
}

}  // namespace velmar::shell
