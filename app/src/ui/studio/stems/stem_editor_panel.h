#pragma once
// A stem's editor panel under its row in the Stems card: the header (the stem's name with the
// editor's info dot, the five tab buttons with their activity dots, the Reset chip of the visible
// tab) over the selected tab's section. The panel keeps no data of its own: the stem lives in the
// model, the selected tab, the analyzer switch, the selected band and the pending confirmations in
// the main window's state, keyed by stem id. A Reset asks first ("Reset EQ?") and then returns only
// the visible tab's controls to their defaults, one undo step; the Repair tab's "Revert All" asks
// through the same panel. Main thread only.
#include <QWidget>

#include <vector>

#include "model/source/stem.h"
#include "ui/main/workspace_enums.h"

class QBoxLayout;
class QMessageBox;
class QVBoxLayout;

namespace velmar::ui::main {
class ContentController;
}
namespace velmar::ui::kit {
class InfoDot;
class StemPanelSurface;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::stems {

class StemCompressionSection;
class StemEditorChip;
class StemEQSection;
class StemRepairTab;
class StemResonanceSection;
class StemSaturationSection;

class StemEditorPanel final : public QWidget {
    Q_OBJECT
public:
    StemEditorPanel(main::ContentController& controller, const model::Stem& stem, QWidget* parent = nullptr);
    ~StemEditorPanel() override;
    // The stem's new state, on each change.
    void display(const model::Stem& stem);

    main::StemEditorTab selectedTab() const { return tab_; }
    StemEditorChip* tabButton(main::StemEditorTab tab) const;
    // Whether the tab's button shows its activity dot.
    bool tabEngaged(main::StemEditorTab tab) const;
    // The Reset chip: shown only while the visible tab can reset.
    StemEditorChip* resetChip() const { return reset_; }
    bool resetOffered() const;
    // The open confirmations, if any.
    QMessageBox* resetAlert() const { return resetAlert_; }
    QMessageBox* revertAlert() const { return revertAlert_; }
    QString titleText() const;

    StemEQSection* eqSection() const { return eq_; }
    StemCompressionSection* compressionSection() const { return compression_; }
    StemResonanceSection* resonanceSection() const { return resonance_; }
    StemSaturationSection* saturationSection() const { return saturation_; }
    StemRepairTab* repairTab() const { return repair_; }

    // Performs the confirmed reset of `tab` for the stem at `index` (what "Reset …" runs).
    void resetVisibleSection(int index, main::StemEditorTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void followResetAlert();
    void followRevertAlert();
    int currentIndex() const;
    main::ContentController& controller_;
    model::Stem stem_;
    main::StemEditorTab tab_ = main::StemEditorTab::eq;
    kit::TextLabel* name_ = nullptr;
    QBoxLayout* nameRow_ = nullptr;
    kit::InfoDot* info_ = nullptr;
    QString infoName_;
    std::vector<StemEditorChip*> tabs_;
    StemEditorChip* reset_ = nullptr;
    StemEQSection* eq_ = nullptr;
    kit::StemPanelSurface* compressionBox_ = nullptr;
    StemCompressionSection* compression_ = nullptr;
    StemResonanceSection* resonance_ = nullptr;
    kit::StemPanelSurface* saturationBox_ = nullptr;
    StemSaturationSection* saturation_ = nullptr;
    StemRepairTab* repair_ = nullptr;
    QMessageBox* resetAlert_ = nullptr;
    QMessageBox* revertAlert_ = nullptr;
};

}  // namespace velmar::ui::studio::stems
