#include "ui/kit/kit_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/kit/buttons.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {

class KitButtonAccessible final : public QAccessibleWidget {
public:
    explicit KitButtonAccessible(KitButtonBase* button) : QAccessibleWidget(button, QAccessible::Button) {}

    KitButtonBase* button() const { return static_cast<KitButtonBase*>(object()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return button()->accessibleName().isEmpty() ? button()->text() : button()->accessibleName();
        case QAccessible::Value: return button()->accessibleValue();
        case QAccessible::Description: return button()->accessibleDescription();
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = button()->focusPolicy() != Qt::NoFocus;
        if (button()->accessibleSelected()) {
            state.checkable = true;
            state.checked = true;
            state.selected = true;
        }
        if (button()->isDown()) state.pressed = true;
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

// The tooltip layer is drawing only: its text already is the control's description.
class KitTooltipLayerAccessible final : public QAccessibleWidget {
public:
    explicit KitTooltipLayerAccessible(QWidget* layer) : QAccessibleWidget(layer) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

constexpr const char* kit_accessibility_value_property = "velmarAccessibleValue";

// One element standing for a whole kit view: its texts and pictures are not exposed separately,
// but the kit buttons inside it (a state panel's action chip, a card's Cancel) stay reachable as
// its children, so what it offers can still be done.
class KitElementAccessible final : public QAccessibleWidget {
public:
    KitElementAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return kitAccessibleValue(widget());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(buttons().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<KitButtonBase*> all = buttons();
        if (index < 0 || index >= all.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(all[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        return static_cast<int>(buttons().indexOf(qobject_cast<KitButtonBase*>(child->object())));
    }

private:
    QList<KitButtonBase*> buttons() const {
        QList<KitButtonBase*> shown;
        for (KitButtonBase* button : widget()->findChildren<KitButtonBase*>())
            if (button->isVisibleTo(widget())) shown.append(button);
        return shown;
    }
};

QAccessibleInterface* kit_accessibility_factory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<KitButtonBase*>(object)) return new KitButtonAccessible(button);
    if (auto* layer = qobject_cast<TooltipLayer*>(object)) return new KitTooltipLayerAccessible(layer);
    if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->property(kit_accessibility_value_property).isValid())
        return new KitElementAccessible(widget, qobject_cast<ProgressBar*>(object)  ? QAccessible::ProgressBar
                                                : qobject_cast<MiniSlider*>(object) ? QAccessible::Slider
                                                                                    : QAccessible::StaticText);
    return nullptr;
}

}  // namespace

void setKitAccessibleValue(QWidget* widget, const QString& value) {
    installKitAccessibility();
    const QVariant before = widget->property(kit_accessibility_value_property);
    if (before.isValid() && before.toString() == value) return;
    widget->setProperty(kit_accessibility_value_property, value);
    if (!before.isValid() && QAccessible::isActive()) {
        // An interface made before the value was first set (a name change announced while the view
        // was being built) did not consult the factory: drop it so the next query makes ours.
        if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString kitAccessibleValue(const QWidget* widget) {
    return widget->property(kit_accessibility_value_property).toString();
}

void installKitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kit_accessibility_factory);
        return true;
    }();
    (void)installed;
}

}  // namespace velmar::ui::kit
