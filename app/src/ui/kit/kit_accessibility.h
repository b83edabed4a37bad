#pragma once
// The accessibility of the kit's own controls: every kit button presents itself as a button with
// its accessible name, its value ("On", "Listening", "Open"…), its description (hint, tip or
// disabled reason), a press action, and the checked state when it is selected. Tooltip layers are
// hidden from accessibility.
namespace velmar::ui::kit {

// Installs the kit's accessibility factory once; kit buttons call it when they are created.
void installKitAccessibility();

}  // namespace velmar::ui::kit
