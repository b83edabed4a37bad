#pragma once
// The environment values the whole view tree shares. A value is set on a widget and holds for it
// and everything inside it, until a widget further in sets its own; a widget reads it by looking
// up its parent chain, and the default when no widget on the chain set it. Every change is
// announced, so a widget can follow the values of its own chain. Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "ui/kit/theme.h"

class QWidget;

namespace velmar::ui::kit {

enum class EnvKey {
    velmarWidthTier,     // Theme::Layout::WidthTier, default standard; written by WidthTierReader
    tooltipsEnabled,     // bool, default true; false in a workspace layer that is not shown
    velmarProcessorFocus,  // bool, default false; the Studio processor list is in Focus mode
    quickFindHighlight,  // optional text, default none: the control Quick Find just reached
    velmarStudioSurface,  // bool, default false; true inside the Studio workspace
};

class EnvScope final : public QObject {
    Q_OBJECT
public:
    static EnvScope& instance();

    // Sets the value for `scope` and its descendants; announces it only when it differs from
    // what `scope` held itself before.
    static void set(QWidget* scope, EnvKey key, const QVariant& value);
    // Removes the value `scope` set, so the chain above it decides again.
    static void clear(QWidget* scope, EnvKey key);
    // The value on the nearest widget of the chain from `widget` up that set one, else the default.
    static QVariant lookup(const QWidget* widget, EnvKey key);

    static Theme::Layout::WidthTier widthTier(const QWidget* widget);
    static bool tooltipsEnabled(const QWidget* widget);
    static bool processorFocus(const QWidget* widget);
    static std::optional<QString> quickFindHighlight(const QWidget* widget);
    static bool studioSurface(const QWidget* widget);

    // Calls `action` whenever `key` changes on `widget`'s chain (on it or an ancestor), for as long
    // as `widget` lives.
    static void watch(QWidget* widget, EnvKey key, std::function<void()> action);

Q_SIGNALS:
    void changed(QWidget* scope, velmar::ui::kit::EnvKey key);

private:
    EnvScope() = default;
};

}  // namespace velmar::ui::kit
