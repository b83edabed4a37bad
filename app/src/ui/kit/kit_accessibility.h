#pragma once
// The accessibility of the kit's own controls: every kit button presents itself as a button with
// its accessible name, its value ("On", "Listening", "Open"…), its description (hint, tip or
// disabled reason), a press action, and the checked state when it is selected. Tooltip layers are
// hidden from accessibility.
#include <QString>

class QWidget;

namespace velmar::ui::kit {

// Installs the kit's accessibility factory once; kit buttons call it when they are created.
void installKitAccessibility();

// Kit views that present themselves as one element (bars, readouts, state panels) keep their value
// here; their label is the widget's accessible name. Setting it installs the factory and tells
// assistive technology of the change. Set the value before the name: naming a widget makes its
// accessible interface at once, and one made before the value is not the kit's element.
void setKitAccessibleValue(QWidget* widget, const QString& value);
QString kitAccessibleValue(const QWidget* widget);

}  // namespace velmar::ui::kit
