#pragma once
// The Listening Notes window: the header, the shared transport, an introduction with the add
// button, the source waveform with the note markers, the open count with the "Show resolved"
// switch and the list of notes. Each row plays its note from its time, edits its text in place
// (every keystroke stored, cut to 500 characters), resolves or reopens it and deletes it. The list
// follows the model's selection: a newly selected note's row is centred and its text focused.
// Edits address notes by id and do nothing once a note has gone. Rows are built as the list is
// scrolled toward them, a batch at a time (a session may hold 500 notes), and kept while their
// note stays listed. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/documents/listening_note.h"

class QCheckBox;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
class VelmarIconButton;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class AppModelListeningNoteMarkers;
class ListeningNoteMarkers;
}  // namespace velmar::ui::main
namespace velmar::ui::tools {
class ToolWindowStore;
}
namespace velmar::ui::viz {
class EnginePlayerReadings;
class WaveformView;
}  // namespace velmar::ui::viz

namespace velmar::ui::notes {

class ListeningNoteRow;

class ListeningNotesView final : public QWidget {
    Q_OBJECT
public:
    // The model and the store (may be null) must outlive the view.
    ListeningNotesView(document::AppModel& model, tools::ToolWindowStore* toolWindows, QWidget* parent = nullptr);
    ~ListeningNotesView() override;

    // "0 OPEN NOTES", "1 OPEN NOTE", "12 OPEN NOTES".
    static QString openCountText(int open);
    // The notes listed: in the model's order, those open, selected, or all with "Show resolved".
    static std::vector<model::ListeningNote> visibleNotes(const std::vector<model::ListeningNote>& notes,
                                                          bool showResolved,
                                                          const std::optional<model::Uuid>& selected);

    // ---- What shows now ----
    QString openCountLabel() const;
    QCheckBox* showResolvedToggle() const { return showResolved_; }
    kit::VelmarChip* addButton() const { return add_; }
    // The empty state's title, none while notes are listed.
    std::optional<QString> emptyTitle() const;
    std::vector<ListeningNoteRow*> rows() const;
    ListeningNoteRow* row(const model::Uuid& id) const;
    QScrollArea* list() const { return scroll_; }
    main::ListeningNoteMarkers* markers() const { return markers_; }

    // Reads the model again now.
    void refresh();
    // How many rows the list builds at first, and adds each time its end comes into view.
    static constexpr int ROW_BATCH = 20;
    // The listed notes (built or not).
    int listedCount() const { return listed_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followSelection();
    void centre(ListeningNoteRow* row);
    // Builds the next batch of rows when the list's end is within a screen of the view.
    void buildMoreWhenNearTheEnd();

    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    std::unique_ptr<viz::EnginePlayerReadings> readings_;
    main::AppModelListeningNoteMarkers* markersModel_ = nullptr;
    viz::WaveformView* waveform_ = nullptr;
    main::ListeningNoteMarkers* markers_ = nullptr;
    kit::VelmarChip* add_ = nullptr;
    kit::TextLabel* openCount_ = nullptr;
    QCheckBox* showResolved_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QWidget* empty_ = nullptr;
    kit::TextLabel* emptyTitle_ = nullptr;
    std::map<model::Uuid, ListeningNoteRow*> rows_;
    std::vector<model::Uuid> order_;
    std::optional<model::Uuid> lastSelection_;
    int built_ = 0;   // the leading listed notes that have rows
    int listed_ = 0;
};

// One note: its time (plays it), its text, resolve or reopen, and the actions menu (delete).
class ListeningNoteRow final : public QWidget {
    Q_OBJECT
public:
    ListeningNoteRow(document::AppModel& model, const model::ListeningNote& note, QWidget* parent = nullptr);
    const model::Uuid& id() const { return id_; }
    void setNote(const model::ListeningNote& note, bool selected);
    QWidget* timeButton() const { return time_; }
    QPlainTextEdit* textField() const { return text_; }
    kit::VelmarIconButton* resolveButton() const { return resolve_; }
    QWidget* actionsButton() const { return actions_; }
    bool selected() const { return selected_; }
    // The row's actions, as the menu offers them.
    void deleteNote();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void textEdited();
    void fitHeight();

    document::AppModel& model_;
    model::Uuid id_;
    bool resolved_ = false;
    bool selected_ = false;
    QWidget* time_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    kit::VelmarIconButton* resolve_ = nullptr;
    kit::VelmarIconButton* resolveReopen_ = nullptr;
    QWidget* actions_ = nullptr;
};

}  // namespace velmar::ui::notes
