#pragma once
// Ties a knob of a stem section to one field of the stem at the section's position: each edit
// (a drag, a step, a reset, a typed value) records one undo step as it starts, and its writes go
// to the stem that was at that position when it started, never to one that took its place.
#include <functional>

#include "document/stems/stem_bindings.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Knob;
}

namespace velmar::ui::studio::stems {

// `binding` makes the binding for the section's current position; `toField` turns the knob's
// position into the field's value (none: the position itself).
void bindStemKnob(kit::Knob* knob, document::AppModel& model, std::function<document::StemBinding<double>()> binding,
                  std::function<double(double)> toField = {});

}  // namespace velmar::ui::studio::stems
