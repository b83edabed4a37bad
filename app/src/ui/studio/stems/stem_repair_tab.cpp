#include "ui/studio/stems/stem_repair_tab.h"

namespace velmar::ui::studio::stems {

StemRepairTab::StemRepairTab(main::ContentController&, const model::Stem&, QWidget* parent) : QWidget(parent) {}

void StemRepairTab::display(const model::Stem&) {}

}  // namespace velmar::ui::studio::stems
