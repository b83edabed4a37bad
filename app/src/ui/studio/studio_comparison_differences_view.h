#pragma once
// What differs between the A and B slots of one Studio section, shown in the section toolbar's
// popover: one line a value, slot A's text against slot B's, or a sentence when they agree. It
// has no actions and no state; the toolbar builds it with the list as the popover opens.
#include <QWidget>

#include <vector>

#include "model/documents/studio_comparisons.h"

namespace velmar::ui::studio {

class StudioComparisonDifferencesView final : public QWidget {
    Q_OBJECT
public:
    StudioComparisonDifferencesView(model::StudioProcessor processor,
                                    std::vector<model::StudioComparisonDifference> differences,
                                    QWidget* parent = nullptr);
    const std::vector<model::StudioComparisonDifference>& differences() const { return differences_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<model::StudioComparisonDifference> differences_;
};

}  // namespace velmar::ui::studio
