#include "ui/main/app_bus.h"

namespace velmar::ui::main {

AppBus& AppBus::shared() {
    static AppBus* bus = new AppBus();  // lives as long as the process, like the notification centre
    return *bus;
}

bool AppBus::post(const QString& name, const QVariant& object) {
    if (!name.startsWith(QLatin1String("velmar.")) || name.size() == 7) return false;
    Q_EMIT posted(name, object);
    return true;
}

}  // namespace velmar::ui::main
