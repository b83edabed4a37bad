#pragma once
// The Stems tab's card: the header (kind of session, count, the monitor and recheck-analysis
// pills, "Add stem", "Reset trims"), one row per stem, each followed by its open editor, and the
// footer over the last stem sum (information tiles, warnings one can dismiss). The card keeps no
// data of its own: the model holds the session, the main window's state the open editors, the
// rename and the pending reset. Files are chosen through the panel the shell lends it. Main thread
// only.
#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/source/stem.h"
#include "ui/main/workspace_enums.h"
#include "ui/studio/stems/stem_file_panel.h"

class QLineEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QGridLayout;
class QHBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
class InfoDot;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio::stems {

class StemEditorPanel;

// A small title at the top of each stem editor section: its symbol and its upper-case title.
class StemSectionTitle final : public QWidget {
    Q_OBJECT
public:
    StemSectionTitle(const QString& title, const QString& icon, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString icon() const { return icon_; }

private:
    QString title_;
    QString icon_;
};

// One of the row's small square buttons ("M", "S"): filled and outlined in its tint while on.
class StemMonitorButton final : public QAbstractButton {
    Q_OBJECT
public:
    StemMonitorButton(const QString& letter, bool mute, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mute_;
    bool on_ = false;
};

// The stem's live level: repaints alone on each meter update of the live engine.
class StemLevelMeter final : public QWidget {
    Q_OBJECT
public:
    StemLevelMeter(document::AppModel& model, int index, QWidget* parent = nullptr);
    void setIndex(int index) { index_ = index; }
    // The level read now: the engine's for this stem, -96 without one.
    double levelDB() const;
    double fillWidth() const;
    QSize sizeHint() const override { return {46, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    int index_;
};

class StemRow final : public QWidget {
    Q_OBJECT
public:
    StemRow(document::AppModel& model, main::ContentController& controller, std::function<void(int)> replace,
            QWidget* parent = nullptr);
    ~StemRow() override;
    // Shows the stem at `index`.
    void display(int index, const model::Stem& stem);
    const model::Uuid& stemID() const { return stem_.id; }

    // What the row shows, for tests.
    bool monitored() const { return monitored_; }
    double drawnOpacity() const;
    QString nameText() const;
    QString secondLineText() const;
    QString readoutText() const;
    bool readoutAccent() const { return stem_.gainDB != 0.0; }
    QLineEdit* renameField() const { return field_; }
    QSlider* trimSlider() const { return slider_; }
    StemMonitorButton* muteButton() const { return mute_; }
    StemMonitorButton* soloButton() const { return solo_; }
    QAbstractButton* processingPill() const { return pill_; }
    QAbstractButton* resetButton() const { return reset_; }
    QToolButton* menuButton() const { return menu_; }
    StemLevelMeter* meter() const { return meter_; }
    int processingShown() const;
    // Starts a rename, as a double-click on the name does.
    void beginRename();
    // The row's menu actions, by their text.
    QAction* menuAction(const QString& startsWith) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshRename();
    document::AppModel& model_;
    main::ContentController& controller_;
    std::function<void(int)> replace_;
    int index_ = 0;
    model::Stem stem_;
    bool monitored_ = true;
    kit::TextLabel* name_ = nullptr;
    QLineEdit* field_ = nullptr;
    kit::TextLabel* second_ = nullptr;
    StemMonitorButton* mute_ = nullptr;
    StemMonitorButton* solo_ = nullptr;
    StemLevelMeter* meter_ = nullptr;
    QSlider* slider_ = nullptr;
    kit::TextLabel* readout_ = nullptr;
    QAbstractButton* pill_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    QToolButton* menu_ = nullptr;
    bool showingField_ = false;
};

class StemsFooter final : public QWidget {
    Q_OBJECT
public:
    explicit StemsFooter(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    // The tiles as (title, value, detail), for tests.
    std::vector<std::array<QString, 3>> tiles() const;
    QStringList warningsShown() const;
    QString warningsHeaderText() const;
    QAbstractButton* dismissAllButton() const { return dismissAll_; }
    QAbstractButton* dismissButton(int row) const;

protected:
    // The grid's columns follow the card's width: at least 145 points each, 10 apart.
    void resizeEvent(QResizeEvent* event) override;

private:
    document::AppModel& model_;
    QGridLayout* grid_ = nullptr;
    QWidget* box_ = nullptr;
    QVBoxLayout* boxLayout_ = nullptr;
    kit::TextLabel* header_ = nullptr;
    QAbstractButton* dismissAll_ = nullptr;
    QWidget* headerLine_ = nullptr;
    std::vector<std::array<QString, 3>> tiles_;
    QStringList warnings_;
    std::vector<QAbstractButton*> dismiss_;
    int columns_ = 0;
};

class StemsCard final : public QWidget {
    Q_OBJECT
public:
    // The model and the controller outlive the card; `pick` shows the audio open panel (none:
    // "Add stem" and "Replace audio…" choose nothing).
    StemsCard(document::AppModel& model, main::ContentController& controller, StemFilePicker pick,
              QWidget* parent = nullptr);
    ~StemsCard() override;
    void flush();

    // The two panels and the rename commit the rows share.
    void addStems();
    void replaceStem(int index);

    // What the card shows, for tests.
    QString titleText() const;
    kit::VelmarChip* addChip() const { return add_; }
    kit::VelmarChip* resetChip() const { return reset_; }
    QAbstractButton* monitorPill() const { return monitor_; }
    QWidget* recheckPill() const { return recheck_; }
    QAbstractButton* recheckButton() const { return recheckButton_; }
    QAbstractButton* recheckDismiss() const { return recheckDismiss_; }
    QString monitorPillText() const;
    const std::vector<StemRow*>& rows() const { return rows_; }
    // The list's widgets top to bottom: rows and open editors.
    std::vector<QWidget*> listOrder() const;
    StemEditorPanel* editorFor(const model::Uuid& id) const;
    StemsFooter* footer() const { return footer_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildList();
    void focusChanged(QWidget* old, QWidget* now);
    document::AppModel& model_;
    main::ContentController& controller_;
    StemFilePicker pick_;
    std::unique_ptr<main::Refresher> refresher_;
    kit::TextLabel* title_ = nullptr;
    QAbstractButton* monitor_ = nullptr;
    QWidget* recheck_ = nullptr;
    QAbstractButton* recheckButton_ = nullptr;
    QAbstractButton* recheckDismiss_ = nullptr;
    kit::VelmarChip* add_ = nullptr;
    kit::VelmarChip* reset_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    std::vector<StemRow*> rows_;
    std::vector<std::pair<model::Uuid, StemEditorPanel*>> editors_;
    std::vector<model::Uuid> shownIDs_;
    std::vector<model::Uuid> shownExpanded_;
    StemsFooter* footer_ = nullptr;
};

}  // namespace velmar::ui::studio::stems
