#pragma once
// The application's identity on the desktop and its icon.
#include <QIcon>

namespace velmar::shell {

// The reverse-DNS id the desktop knows the program by: its desktop entry, icon, session type and
// metadata are installed under this name (app/desktop/).
inline constexpr const char* APPLICATION_ID = "org.velmar.Velmar";
// The drawing compiled into the program, for desktops whose icon theme lacks the application.
inline constexpr const char* APPLICATION_ICON_RESOURCE = ":/velmar/org.velmar.Velmar.svg";

// The icon theme's icon named APPLICATION_ID (an installed copy puts it in the hicolor theme),
// else the compiled-in drawing; a null icon only when neither can be read.
QIcon applicationIcon();

}  // namespace velmar::shell
