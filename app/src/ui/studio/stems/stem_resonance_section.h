#pragma once
// The editor frame's place for the Resonance tab's suppression controls
// and its monitor. This minimal widget keeps the frame building; the
// section itself is filled in its own change. Main thread only.
#include <QWidget>

#include "model/source/stem.h"

namespace velmar::ui::main {
class ContentController;
}

namespace velmar::ui::studio::stems {

class StemResonanceSection : public QWidget {
    Q_OBJECT
public:
    StemResonanceSection(main::ContentController& controller, const model::Stem& stem, QWidget* parent = nullptr);
    // The stem's new state, on each change.
    void display(const model::Stem& stem);
};

}  // namespace velmar::ui::studio::stems
