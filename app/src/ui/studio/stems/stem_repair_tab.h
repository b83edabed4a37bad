#pragma once
// The editor frame's place for the Repair tab's passage panel, tool slots
// and status. This minimal widget keeps the frame building; the
// section itself is filled in its own change. Main thread only.
#include <QWidget>

#include "model/source/stem.h"

namespace velmar::ui::main {
class ContentController;
}

namespace velmar::ui::studio::stems {

class StemRepairTab : public QWidget {
    Q_OBJECT
public:
    StemRepairTab(main::ContentController& controller, const model::Stem& stem, QWidget* parent = nullptr);
    // The stem's new state, on each change.
    void display(const model::Stem& stem);
};

}  // namespace velmar::ui::studio::stems
