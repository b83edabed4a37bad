#pragma once
// The restoration workbench of one stem, as one card: scan the stem and work through the
// candidates found (select, preview, skip), and open its spectrogram, on which a rectangle targets
// Spectral Repair. Reads the model's per-stem workbench state and calls its stem repair
// operations; holds only view state (the spectrum shown, the candidates group open). Every control
// is disabled while a job runs on the stem. Main thread only.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/source/repair_scan_report.h"
#include "model/source/stem.h"

class QScrollArea;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class Refresher;
}
namespace velmar::ui::viz {
class RepairSpectrogramView;
}

namespace velmar::ui::stems {

class StemSpectralSelectionOverlay;

// One candidate: its line, its detail and Select, Preview and Skip.
class StemFindingRow final : public QWidget {
    Q_OBJECT
public:
    StemFindingRow(document::AppModel& model, model::Stem stem, model::RepairFinding finding, QWidget* parent = nullptr);
    const model::RepairFinding& finding() const { return finding_; }
    kit::TextLabel* line() const { return line_; }
    kit::VelmarChip* selectButton() const { return select_; }
    kit::VelmarChip* previewButton() const { return preview_; }
    kit::VelmarChip* skipButton() const { return skip_; }

private:
    model::RepairFinding finding_;
    kit::TextLabel* line_ = nullptr;
    kit::VelmarChip* select_ = nullptr;
    kit::VelmarChip* preview_ = nullptr;
    kit::VelmarChip* skip_ = nullptr;
};

class StemRepairWorkbenchView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int SPECTRUM_HEIGHT = 160;
    static constexpr int FINDINGS_MAX_HEIGHT = 180;
    static const QString SPECTRUM_CAPTION;

    StemRepairWorkbenchView(document::AppModel& model, model::Stem stem, QWidget* parent = nullptr);
    ~StemRepairWorkbenchView() override;

    void setStem(const model::Stem& stem);
    void flush();

    // Flips the spectrum section; showing it loads the stem's spectrogram.
    void toggleSpectrum();
    bool spectrumShown() const { return spectrum_; }
    void setFindingsExpanded(bool expanded);
    bool findingsExpanded() const { return expanded_; }

    kit::VelmarChip* scanButton() const { return scan_; }
    kit::VelmarChip* spectrumButton() const { return spectrumToggle_; }
    kit::VelmarChip* refreshSpectrumButton() const { return refreshSpectrum_; }
    QWidget* actionRow() const { return actions_; }
    QWidget* spectrumSection() const { return spectrumSection_; }
    viz::RepairSpectrogramView* spectrogramView() const { return spectrogram_; }
    StemSpectralSelectionOverlay* overlay() const { return overlay_; }
    // The caption shown without candidates, the group's header and its rows (while shown).
    kit::TextLabel* noFindingsCaption() const { return noFindings_; }
    kit::VelmarChip* findingsHeader() const { return findingsHeader_; }
    const std::vector<StemFindingRow*>& findingRows() const { return rows_; }
    QWidget* findingsSection() const { return findingsSection_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildRows(const std::vector<model::RepairFinding>& findings);
    kit::VelmarChip* makeFindingsHeader(bool expanded);
    bool busy() const;

    document::AppModel& model_;
    model::Stem stem_;
    bool spectrum_ = false;
    bool expanded_ = false;
    QWidget* actions_ = nullptr;
    kit::VelmarChip* scan_ = nullptr;
    kit::VelmarChip* spectrumToggle_ = nullptr;
    kit::VelmarChip* refreshSpectrum_ = nullptr;
    QWidget* spectrumSection_ = nullptr;
    viz::RepairSpectrogramView* spectrogram_ = nullptr;
    StemSpectralSelectionOverlay* overlay_ = nullptr;
    QWidget* findingsSection_ = nullptr;
    kit::TextLabel* noFindings_ = nullptr;
    kit::VelmarChip* findingsHeader_ = nullptr;
    QScrollArea* findingsScroll_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    std::vector<StemFindingRow*> rows_;
    std::vector<std::string> shownIDs_;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::stems
