#include "ui/studio/stems/stem_resonance_section.h"

namespace velmar::ui::studio::stems {

StemResonanceSection::StemResonanceSection(main::ContentController&, const model::Stem&, QWidget* parent) : QWidget(parent) {}

void StemResonanceSection::display(const model::Stem&) {}

}  // namespace velmar::ui::studio::stems
