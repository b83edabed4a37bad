#pragma once
// The appearance preference: dark, light, or following the desktop. Stored under
// "velmar.appearance"; resolved to a colour scheme that the interface kit's theme state (and with
// it the palette of every window) takes. Main thread only.
#include <QObject>
#include <QDBusVariant>
#include <QPalette>

#include <optional>
#include <string_view>

#include "ui/kit/theme.h"

class QSettings;

namespace velmar::shell {

// Whether the desktop prefers a dark look, and when that changes.
class SystemThemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool systemIsDark() const = 0;

Q_SIGNALS:
    void themeChanged();
};

// The freedesktop settings portal's "color-scheme" of "org.freedesktop.appearance" over the
// session bus (1 prefers dark); without a portal answer, the platform palette the application
// started with (a dark window colour means dark).
class PortalThemeSource final : public SystemThemeSource {
    Q_OBJECT
public:
    // Call right after the QApplication exists, before any palette of the application is set.
    explicit PortalThemeSource(QObject* parent = nullptr);
    bool systemIsDark() const override;

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<unsigned> readColorScheme() const;

    QPalette platformPalette_;
    std::optional<unsigned> colorScheme_;
};

class AppAppearance final : public QObject {
    Q_OBJECT
public:
    enum class Preference { system, dark, light };
    static constexpr const char* PREFERENCE_KEY = "velmar.appearance";

    // Reads the stored preference (absent or unknown text: dark, nothing written back), resolves
    // it, starts following `system` and applies the preference. Both must outlive this object.
    AppAppearance(QSettings& preferences, SystemThemeSource& system, QObject* parent = nullptr);

    Preference preference() const { return preference_; }
    // A different value is stored, resolved and applied; the current value does nothing.
    void setPreference(Preference preference);
    ui::kit::ColorScheme resolvedColorScheme() const { return resolved_; }
    void refreshResolved();
    // Makes the preference's scheme the application's (every window's palette follows).
    void apply(Preference preference);

    static std::string_view word(Preference preference);
    static std::optional<Preference> fromWord(std::string_view word);
    static ui::kit::ColorScheme schemeFor(Preference preference, bool systemIsDark);

Q_SIGNALS:
    void resolvedColorSchemeChanged();
    // After every apply(), with the scheme applied.
    void applied(velmar::ui::kit::ColorScheme scheme);

private:
    void onSystemThemeChanged();

    QSettings& preferences_;
    SystemThemeSource& system_;
    Preference preference_ = Preference::dark;
    ui::kit::ColorScheme resolved_ = ui::kit::ColorScheme::dark;
};

}  // namespace velmar::shell
