#include "shell/app_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSettings>

#include "ui/kit/theme_state.h"

namespace velmar::shell {

using ui::kit::ColorScheme;

namespace {

constexpr const char* APPEARANCE_PORTAL_SERVICE = "org.freedesktop.portal.Desktop";
constexpr const char* APPEARANCE_PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* APPEARANCE_PORTAL_INTERFACE = "org.freedesktop.portal.Settings";
constexpr const char* APPEARANCE_GROUP = "org.freedesktop.appearance";
constexpr const char* APPEARANCE_KEY = "color-scheme";
constexpr unsigned APPEARANCE_PREFERS_DARK = 1;
// A portal that does not answer at once is taken as absent: the launch does not wait on it.
constexpr int APPEARANCE_PORTAL_TIMEOUT_MS = 500;

// The portal wraps values once (ReadOne) or twice (the older Read).
std::optional<unsigned> appearanceUnwrap(QVariant value) {
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(scheme) : std::nullopt;
}

}  // namespace

PortalThemeSource::PortalThemeSource(QObject* parent)
    : SystemThemeSource(parent), platformPalette_(QGuiApplication::palette()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    colorScheme_ = readColorScheme();
    bus.connect(QString::fromLatin1(APPEARANCE_PORTAL_SERVICE), QString::fromLatin1(APPEARANCE_PORTAL_PATH),
                QString::fromLatin1(APPEARANCE_PORTAL_INTERFACE), QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<unsigned> PortalThemeSource::readColorScheme() const {
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(APPEARANCE_PORTAL_SERVICE), QString::fromLatin1(APPEARANCE_PORTAL_PATH),
            QString::fromLatin1(APPEARANCE_PORTAL_INTERFACE), QString::fromLatin1(method));
        call << QString::fromLatin1(APPEARANCE_GROUP) << QString::fromLatin1(APPEARANCE_KEY);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, APPEARANCE_PORTAL_TIMEOUT_MS);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        if (const auto scheme = appearanceUnwrap(reply.arguments().front())) return scheme;
    }
    return std::nullopt;
}

void PortalThemeSource::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != QLatin1String(APPEARANCE_GROUP) || key != QLatin1String(APPEARANCE_KEY)) return;
    colorScheme_ = appearanceUnwrap(QVariant::fromValue(value));
    Q_EMIT themeChanged();
}

bool PortalThemeSource::systemIsDark() const {
    if (colorScheme_) return *colorScheme_ == APPEARANCE_PREFERS_DARK;
    return platformPalette_.color(QPalette::Window).lightness() < 128;
}

std::string_view AppAppearance::word(Preference preference) {
    switch (preference) {
    case Preference::system: return "system";
    case Preference::dark: return "dark";
    case Preference::light: return "light";
    }
    return "dark";
}

std::optional<AppAppearance::Preference> AppAppearance::fromWord(std::string_view text) {
    for (const Preference p : {Preference::system, Preference::dark, Preference::light}) {
        if (word(p) == text) return p;
    }
    return std::nullopt;
}

ColorScheme AppAppearance::schemeFor(Preference preference, bool systemIsDark) {
    switch (preference) {
    case Preference::dark: return ColorScheme::dark;
    case Preference::light: return ColorScheme::light;
    case Preference::system: return systemIsDark ? ColorScheme::dark : ColorScheme::light;
    }
    return ColorScheme::dark;
}

AppAppearance::AppAppearance(QSettings& preferences, SystemThemeSource& system, QObject* parent)
    : QObject(parent), preferences_(preferences), system_(system) {
    const QVariant stored = preferences_.value(QString::fromLatin1(PREFERENCE_KEY));
    if (stored.isValid()) preference_ = fromWord(stored.toString().toStdString()).value_or(Preference::dark);
    resolved_ = schemeFor(preference_, system_.systemIsDark());
    // The desktop's change is handled on a later turn of the main loop, never inside its signal.
    connect(&system_, &SystemThemeSource::themeChanged, this, &AppAppearance::onSystemThemeChanged,
            Qt::QueuedConnection);
    apply(preference_);
}

void AppAppearance::setPreference(Preference preference) {
    if (preference == preference_) return;
    preference_ = preference;
    preferences_.setValue(QString::fromLatin1(PREFERENCE_KEY), QString::fromLatin1(word(preference).data()));
    refreshResolved();
    apply(preference_);
}

void AppAppearance::refreshResolved() {
    const ColorScheme scheme = schemeFor(preference_, system_.systemIsDark());
    if (scheme == resolved_) return;
    resolved_ = scheme;
    Q_EMIT resolvedColorSchemeChanged();
}

void AppAppearance::apply(Preference preference) {
    const ColorScheme scheme = schemeFor(preference, system_.systemIsDark());
    ui::kit::ThemeState::instance().setScheme(scheme);
    ui::kit::ThemeState::instance().applyPalette();
    Q_EMIT applied(scheme);
}

void AppAppearance::onSystemThemeChanged() {
    if (preference_ != Preference::system) return;
    refreshResolved();
    apply(Preference::system);
}

}  // namespace velmar::shell
