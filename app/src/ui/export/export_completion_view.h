#pragma once
// The export receipt: what was written, what was measured in the exported file itself, the
// delivery notes, the session reminder and the next steps. The view shows one receipt and
// reads the model only for whether the session is saved; the presentation (below) shows it
// while the model holds a receipt and runs the step the user chose only after it has gone.
// Main thread only.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "exporting/export_review.h"

class QComboBox;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::exports {

inline constexpr const char* EXPORT_COMPLETION_TITLE = "Export complete";
inline constexpr const char* EXPORT_COMPLETION_CLEAN_TEXT = "Saved, measured, and ready for your next step.";
inline constexpr const char* EXPORT_COMPLETION_WARNED_TEXT = "Your export is saved. Review the notes below.";
inline constexpr const char* EXPORT_COMPLETION_REVEAL_TITLE = "Show in Files";
inline constexpr int EXPORT_COMPLETION_WIDTH = 650;

// The file card's subtitle: for a .zip destination the file count + " formats · ZIP package",
// else the selected file's format label, or "Audio file".
QString exportCompletionSubtitle(const exporting::ExportCompletion& receipt,
                                 const exporting::FinishedExportReview* selected);
// "44.1 kHz · Stereo", "88.2 kHz · 1 ch".
QString exportCompletionFormatText(int sampleRate, int channels);
// One decimal, or "—" when absent or not finite.
QString exportCompletionLevelText(std::optional<double> value);
// The height of the warnings' scroll area: 32 per warning, at most 88.
int exportCompletionWarningsHeight(std::size_t warnings);
// "1 moment to audition in Delivery Review.", "3 moments …".
QString exportCompletionMomentsText(std::size_t moments);
// A picker entry: the format label, else the file's name.
QString exportCompletionFileLabel(const exporting::FinishedExportReview& file);

// Reveals `path` selected in the file manager (FileManager1.ShowItems over D-Bus), else opens its
// folder. Replaceable so tests see the request instead of a window.
using ExportRevealer = std::function<void(const std::string& path)>;
void revealExportInFiles(const std::string& path);

class ExportCompletionView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onClose;
        std::function<void()> onAnotherSong;
        std::function<void()> onReview;
        // Writes the session in place, or asks for a place when it was never saved.
        std::function<void()> onSaveSession;
        ExportRevealer reveal = revealExportInFiles;
    };

    ExportCompletionView(document::AppModel& model, exporting::ExportCompletion receipt, Actions actions,
                         QWidget* parent = nullptr);

    // Seconds as "m:ss" with whole minutes, rounded to the nearest second (halves away from zero);
    // "—" for a negative, non-finite or absurd (2^62 s or more) value.
    static QString duration(double seconds);

    const exporting::ExportCompletion& receipt() const { return receipt_; }
    // The file whose measurements are shown: the chosen one, else the first; none without files.
    const exporting::FinishedExportReview* selectedFile() const;
    void selectFile(const model::Uuid& id);
    bool sessionSaved() const;

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMeasurements();
    void followSession();

    document::AppModel& model_;
    QPointer<document::AppModel> guard_;
    exporting::ExportCompletion receipt_;
    Actions actions_;
    std::optional<model::Uuid> selectedFileID_;
    QWidget* measurements_ = nullptr;
    QVBoxLayout* measurementsLayout_ = nullptr;
    kit::TextLabel* subtitle_ = nullptr;
    QWidget* sessionGlyphHolder_ = nullptr;
    kit::TextLabel* sessionTitle_ = nullptr;
    kit::TextLabel* sessionLine_ = nullptr;
    kit::VelmarChip* sessionChipSaved_ = nullptr;
    kit::VelmarChip* sessionChipSave_ = nullptr;
    std::optional<bool> shownSaved_;
};

// Shows the receipt as a window-modal dialog over `host` while the model holds one, and runs the
// chosen next step after the dialog has gone.
class ExportCompletionPresentation final : public QObject {
    Q_OBJECT
public:
    enum class NextAction { anotherSong, review };
    struct Actions {
        std::function<void()> onReview;        // open the delivery review
        std::function<void()> onCloseSession;  // the shell's close, with its unsaved-changes question
        std::function<void()> onSaveSession;
        ExportRevealer reveal = revealExportInFiles;
    };

    ExportCompletionPresentation(document::AppModel& model, QWidget* host, Actions actions, QObject* parent = nullptr);
    ~ExportCompletionPresentation() override;

    // The dialog on screen, if any.
    QDialog* dialog() const { return dialog_; }
    ExportCompletionView* view() const;
    std::optional<NextAction> pendingNextAction() const { return nextAction_; }

private:
    void follow();
    void dismissed();

    document::AppModel& model_;
    QPointer<document::AppModel> guard_;
    QPointer<QWidget> host_;
    Actions actions_;
    QPointer<QDialog> dialog_;
    std::optional<model::Uuid> shownID_;
    std::optional<NextAction> nextAction_;
};

}  // namespace velmar::ui::exports
