#pragma once
// The Reference & Versions window: the reference panel (load a finished song, its analysis state,
// the measured difference to the song or the current master and the match profile) beside the
// versions panel (four slots A–D: capture, recall, rename, delete), under the tool windows'
// shared transport; the strip that advertises the window elsewhere; and the sheet that names a
// version. The views compute nothing of their own beyond the words of reference_versions_rules.h;
// every change goes through the model. Main thread only; the model outlives every view.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "model/documents/mastering_state.h"
#include "model/processing/reference_match.h"
#include "ui/kit/buttons.h"

class QLineEdit;
class QVBoxLayout;
class QHBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class GlyphView;
class MiniSlider;
class Spinner;
class TextLabel;
class VelmarDisclosureLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::reference {

// The derived values both panels read.
struct ReferenceWindowState {
    bool editingAvailable = false;
    bool measuredMaster = false;
};
ReferenceWindowState referenceWindowState(const document::AppModel& model);

// Calls `refresh` once per event-loop turn after any change of the model it may show.
void followReferenceModel(document::AppModel& model, QWidget* view, std::function<void()> refresh);

// The name sheet: title and message, the name field (focused at once, Return commits), Cancel
// (Escape) and Save. It only reports; the host closes it.
class VersionNameSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int WIDTH = 440;
    VersionNameSheet(const QString& title, const QString& message, const QString& name, QWidget* parent = nullptr);
    QString name() const;
    QLineEdit* nameField() const { return field_; }
    kit::VelmarChip* cancelChip() const { return cancel_; }
    kit::VelmarChip* saveChip() const { return save_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    void reject() override;

Q_SIGNALS:
    void cancelled();
    void committed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString message_;
    QLineEdit* field_ = nullptr;
    kit::VelmarChip* cancel_ = nullptr;
    kit::VelmarChip* save_ = nullptr;
};

class MeasurementTile;
class ReferenceCuesView;

// One section of the match profile: its circle or check, title and line; pressing it switches
// the section (the host's click handler does).
class MatchSectionRow final : public kit::KitButtonBase {
    Q_OBJECT
public:
    MatchSectionRow(model::ReferenceMatchSection section, const QString& title, const QString& detail,
                    QWidget* parent = nullptr);
    model::ReferenceMatchSection section() const { return section_; }
    void setOn(bool on);
    bool on() const { return on_; }
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override { return {200, 56}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    model::ReferenceMatchSection section_;
    QString title_;
    QString detail_;
    bool on_ = false;
};

// The upper card.
class ReferencePanel final : public QWidget {
    Q_OBJECT
public:
    ReferencePanel(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    // Runs the file panel (the test's chooser when one is set) and loads its choice.
    void loadReference();
    using FileChooser = std::function<std::optional<QString>(QWidget*)>;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    kit::VelmarChip* loadChip() const { return load_; }
    kit::VelmarIconButton* removeButton() const { return remove_; }
    kit::Spinner* spinner() const { return spinner_; }
    ReferenceCuesView* cues() const { return cues_; }
    bool showsEmptyState() const;
    QString referenceName() const;
    QString statusText() const;
    // The text shown in place of the measurements; none while they show.
    std::optional<QString> missingText() const;
    bool showsMeasurements() const;
    QString captionText() const;
    // The four tiles' value texts, in order.
    std::array<QString, 4> tileValues() const;
    kit::VelmarDisclosureLabel* profileDisclosure() const { return disclosure_; }
    bool profileExpanded() const { return expanded_; }
    void setProfileExpanded(bool expanded);
    bool showsAppliedText() const;
    kit::VelmarChip* actionChip() const { return action_; }
    std::vector<MatchSectionRow*> sectionRows() const { return sections_; }
    kit::MiniSlider* amountSlider() const { return slider_; }
    QString amountText() const;

private:
    document::AppModel& model_;
    FileChooser chooser_;
    bool expanded_ = false;
    kit::VelmarChip* load_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* loaded_ = nullptr;
    kit::TextLabel* name_ = nullptr;
    kit::TextLabel* status_ = nullptr;
    kit::Spinner* spinner_ = nullptr;
    kit::VelmarIconButton* remove_ = nullptr;
    kit::TextLabel* missing_ = nullptr;
    ReferenceCuesView* cues_ = nullptr;
    QWidget* measurements_ = nullptr;
    kit::TextLabel* caption_ = nullptr;
    std::array<MeasurementTile*, 4> tiles_{};
    kit::VelmarDisclosureLabel* disclosure_ = nullptr;
    kit::TextLabel* applied_ = nullptr;
    QWidget* profileBody_ = nullptr;
    std::vector<MatchSectionRow*> sections_;
    kit::TextLabel* amount_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
    QWidget* actionHolder_ = nullptr;
    QHBoxLayout* actionRow_ = nullptr;
    kit::VelmarChip* action_ = nullptr;
};

class VersionTile;

// The lower card. Capture and rename ask the host for the name sheet.
class VersionsPanel final : public QWidget {
    Q_OBJECT
public:
    using NameRequest = std::function<void(std::optional<model::MasterSnapshot>)>;
    VersionsPanel(document::AppModel& model, NameRequest requestName, QWidget* parent = nullptr);
    void refresh();
    kit::VelmarChip* captureChip() const { return capture_; }
    const std::array<VersionTile*, 4>& tiles() const { return tiles_; }

private:
    document::AppModel& model_;
    NameRequest requestName_;
    kit::VelmarChip* capture_ = nullptr;
    std::array<VersionTile*, 4> tiles_{};
};

// One slot of the grid, filled or empty.
class VersionTile final : public QWidget {
    Q_OBJECT
public:
    VersionTile(document::AppModel& model, int slot, VersionsPanel::NameRequest requestName, QWidget* parent = nullptr);
    // `snapshot` none: the empty slot; `firstEmpty`: it offers the capture.
    void setSlot(const std::optional<model::MasterSnapshot>& snapshot, bool current, bool firstEmpty, bool editing);
    bool filled() const { return snapshot_.has_value(); }
    QString letterText() const;
    QString nameText() const;
    QString digestText() const;
    QString timeText() const;
    // The empty slot's line: the capture chip's title on the first one, "Available" on the others.
    QString offerText() const;
    kit::VelmarChip* recallChip() const { return recall_; }
    kit::VelmarChip* captureChip() const { return capture_; }
    kit::VelmarIconButton* actionsButton() const { return actions_; }
    bool current() const { return current_; }
    // The actions menu's entries.
    void rename();
    void remove();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    int slot_;
    VersionsPanel::NameRequest requestName_;
    std::optional<model::MasterSnapshot> snapshot_;
    bool current_ = false;
    QWidget* badge_ = nullptr;
    kit::TextLabel* name_ = nullptr;
    kit::TextLabel* digest_ = nullptr;
    kit::TextLabel* time_ = nullptr;
    kit::TextLabel* available_ = nullptr;
    kit::VelmarChip* recall_ = nullptr;
    kit::VelmarChip* capture_ = nullptr;
    kit::VelmarIconButton* actions_ = nullptr;
};

class ReferenceVersionsView final : public QWidget {
    Q_OBJECT
public:
    // `store` may be null; `onClose` runs for the header's close button.
    ReferenceVersionsView(document::AppModel& model, tools::ToolWindowStore* store, std::function<void()> onClose,
                          QWidget* parent = nullptr);
    ReferencePanel* referencePanel() const { return reference_; }
    VersionsPanel* versionsPanel() const { return versions_; }
    // The name sheet while one is shown.
    VersionNameSheet* nameSheet() const { return sheet_; }
    // Asks for the name sheet: none a new capture, a version its rename.
    void requestName(const std::optional<model::MasterSnapshot>& snapshot);
    void beginCapture() { requestName(std::nullopt); }
    const QString& versionName() const { return versionName_; }
    void refresh();

private:
    void commitName();
    void endSheet();

    document::AppModel& model_;
    std::function<void()> onClose_;
    ReferencePanel* reference_ = nullptr;
    VersionsPanel* versions_ = nullptr;
    QPointer<VersionNameSheet> sheet_;
    std::optional<model::MasterSnapshot> renaming_;
    bool capturing_ = false;
    QString versionName_;
};

// The compact strip: the tool's tile, its name with the reference or the invitation, a badge per
// saved version and the chip that opens or raises the window.
class ReferenceVersionsSummary final : public QWidget {
    Q_OBJECT
public:
    ReferenceVersionsSummary(document::AppModel& model, tools::ToolWindowStore* store, QWidget* parent = nullptr);
    void refresh();
    QString lineText() const;
    kit::VelmarChip* chip() const { return chip_; }
    // The badges' letters, in order; empty without versions.
    QStringList badgeLetters() const { return badges_; }
    QString badgeRowLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> store_;
    kit::TextLabel* line_ = nullptr;
    QWidget* badgeRow_ = nullptr;
    QStringList badges_;
    kit::VelmarChip* chip_ = nullptr;
};

}  // namespace velmar::ui::reference
