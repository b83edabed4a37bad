#pragma once
// The application's window notifications: a name that begins with "velmar." and an object as the
// payload (a text, a list of texts, a UUID, or nothing). Menus, tool windows and other views post;
// the main window's root observes. A post with any other name is dropped. Receivers validate the
// object themselves and ignore anything malformed. Main thread only.
#include <QObject>
#include <QString>
#include <QVariant>

namespace velmar::ui::main {

// The names the main window observes.
namespace bus {
inline constexpr const char* quickFind = "velmar.quickFind";
inline constexpr const char* showAlbum = "velmar.showAlbum";
inline constexpr const char* showCodec = "velmar.showCodec";
inline constexpr const char* exportCommand = "velmar.exportCommand";
inline constexpr const char* showHelp = "velmar.showHelp";
inline constexpr const char* showSmartBoundaries = "velmar.showSmartBoundaries";
inline constexpr const char* selectTab = "velmar.selectTab";
inline constexpr const char* selectCharacterTab = "velmar.selectCharacterTab";
inline constexpr const char* selectDynamicsTab = "velmar.selectDynamicsTab";
inline constexpr const char* expandStem = "velmar.expandStem";
inline constexpr const char* stemRenameControl = "velmar.stemRenameControl";
inline constexpr const char* stemEditorTab = "velmar.stemEditorTab";
}  // namespace bus

class AppBus final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The application's one bus.
    static AppBus& shared();
    // Delivers `name` with `object` to every observer now; false (and nothing delivered) when the
    // name does not begin with "velmar.".
    bool post(const QString& name, const QVariant& object = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);
};

}  // namespace velmar::ui::main
