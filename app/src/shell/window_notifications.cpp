// The menu's forwarded commands as the root view's window notifications.
#include "shell/app_delegate.h"
#include "ui/main/app_bus.h"

namespace velmar::shell {

void AppDelegate::forwardEventsToWindow() {
    using ui::main::AppBus;
    namespace bus = ui::main::bus;
    connect(&events_, &AppEvents::quickFind, this, [] { AppBus::shared().post(QLatin1String(bus::quickFind)); });
    connect(&events_, &AppEvents::showHelp, this, [] { AppBus::shared().post(QLatin1String(bus::showHelp)); });
    connect(&events_, &AppEvents::showAlbum, this, [] { AppBus::shared().post(QLatin1String(bus::showAlbum)); });
    connect(&events_, &AppEvents::showSmartBoundaries, this,
            [] { AppBus::shared().post(QLatin1String(bus::showSmartBoundaries)); });
    connect(&events_, &AppEvents::exportCommand, this,
            [](const QString& command) { AppBus::shared().post(QLatin1String(bus::exportCommand), command); });
}

}  // namespace velmar::shell
