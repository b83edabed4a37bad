#include "ui/kit/env_scope.h"

#include <QWidget>

namespace velmar::ui::kit {

namespace {

const char* env_scope_property(EnvKey key) {
    switch (key) {
    case EnvKey::velmarWidthTier: return "velmarWidthTier";
    case EnvKey::tooltipsEnabled: return "tooltipsEnabled";
    case EnvKey::velmarProcessorFocus: return "velmarProcessorFocus";
    case EnvKey::quickFindHighlight: return "quickFindHighlight";
    case EnvKey::velmarStudioSurface: return "velmarStudioSurface";
    }
    return "";
}

QVariant env_scope_default(EnvKey key) {
    switch (key) {
    case EnvKey::velmarWidthTier: return QVariant::fromValue(static_cast<int>(Theme::Layout::WidthTier::standard));
    case EnvKey::tooltipsEnabled: return true;
    case EnvKey::velmarProcessorFocus: return false;
    case EnvKey::quickFindHighlight: return QVariant();
    case EnvKey::velmarStudioSurface: return false;
    }
    return QVariant();
}

}  // namespace

EnvScope& EnvScope::instance() {
    static EnvScope* scope = new EnvScope;
    return *scope;
}

void EnvScope::set(QWidget* scope, EnvKey key, const QVariant& value) {
    const char* name = env_scope_property(key);
    const QVariant before = scope->property(name);
    if (before.isValid() && before == value) return;
    scope->setProperty(name, value);
    emit instance().changed(scope, key);
}

void EnvScope::clear(QWidget* scope, EnvKey key) {
    const char* name = env_scope_property(key);
    if (!scope->property(name).isValid()) return;
    scope->setProperty(name, QVariant());
    emit instance().changed(scope, key);
}

QVariant EnvScope::lookup(const QWidget* widget, EnvKey key) {
    const char* name = env_scope_property(key);
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant value = at->property(name);
        if (value.isValid()) return value;
    }
    return env_scope_default(key);
}

Theme::Layout::WidthTier EnvScope::widthTier(const QWidget* widget) {
    return static_cast<Theme::Layout::WidthTier>(lookup(widget, EnvKey::velmarWidthTier).toInt());
}

bool EnvScope::tooltipsEnabled(const QWidget* widget) { return lookup(widget, EnvKey::tooltipsEnabled).toBool(); }

bool EnvScope::processorFocus(const QWidget* widget) { return lookup(widget, EnvKey::velmarProcessorFocus).toBool(); }

std::optional<QString> EnvScope::quickFindHighlight(const QWidget* widget) {
    const QVariant value = lookup(widget, EnvKey::quickFindHighlight);
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

bool EnvScope::studioSurface(const QWidget* widget) { return lookup(widget, EnvKey::velmarStudioSurface).toBool(); }

void EnvScope::watch(QWidget* widget, EnvKey key, std::function<void()> action) {
    connect(&instance(), &EnvScope::changed, widget,
            [widget, key, action = std::move(action)](QWidget* scope, EnvKey changedKey) {
                if (changedKey != key) return;
                if (scope == widget || scope->isAncestorOf(widget)) action();
            });
}

}  // namespace velmar::ui::kit
