#pragma once
// The export options dialog: the user picks the deliverable (one of the five formats, the output
// rate, the dither of 16-bit files and the tags of the lossy files) before the save panel. It
// renders and exports nothing itself: the committing actions store rate, dither and tags in the
// model as one undo step, then hand over to the host through a callback. Its own state starts
// fresh each time it is built (24-bit WAV, tags folded away) and is loaded from the model.
// Main thread only.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

#include "model/processing/setting_enums.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
class VelmarButton;
}  // namespace velmar::ui::kit

namespace velmar::ui::exports {

// What the host does after the dialog's actions (every one but `onClose` after a commit, except
// the summed stems, which store nothing).
struct ExportOptionsActions {
    std::function<void()> onClose;
    std::function<void(model::ExportFormat)> onExport;
    std::function<void()> onExportAll;
    std::function<void()> onStemSum;
    std::function<void()> onProcessedStems;
    std::function<void()> onReview;
};

inline constexpr const char* EXPORT_OPTIONS_TITLE = "Export master";
inline constexpr const char* EXPORT_OPTIONS_SUBTITLE = "Choose your delivery file. Headphone monitoring is excluded.";
inline constexpr const char* EXPORT_OPTIONS_CURRENT_TEXT = "Measurements match the current settings.";
inline constexpr const char* EXPORT_OPTIONS_PENDING_TEXT = "Final loudness and peak will be measured during export.";
inline constexpr int EXPORT_OPTIONS_WIDTH = 620;

// The card title of a format: "24-bit WAV", "16-bit WAV", "High Quality MP3", "High Quality AAC",
// "FLAC (Lossless)".
QString exportFormatTitle(model::ExportFormat format);

class ExportOptionsView final : public QWidget {
    Q_OBJECT
public:
    // The five formats in the order of the cards.
    static constexpr std::array<model::ExportFormat, 5> FORMATS{
        model::ExportFormat::wav24, model::ExportFormat::wav16, model::ExportFormat::mp3High,
        model::ExportFormat::aacHigh, model::ExportFormat::flacHigh};

    ExportOptionsView(document::AppModel& model, ExportOptionsActions actions, QWidget* parent = nullptr);

    model::ExportFormat format() const { return format_; }
    model::ExportSampleRate rate() const { return rate_; }
    model::DitherMode dither() const { return dither_; }
    const model::ExportMetadata& metadata() const { return metadata_; }
    bool showsMetadata() const { return showMetadata_; }

    // The dialog's edits, as its controls make them.
    void selectFormat(model::ExportFormat format);
    void setRate(model::ExportSampleRate rate);
    void setDither(model::DitherMode dither);
    void setMetadata(const model::ExportMetadata& metadata);
    void setShowsMetadata(bool shown);

    // Stores rate, dither and tags in the model: nothing when all equal the model's, else one
    // checkpoint and then the values that differ.
    void commit();

    // The actions (what the chips, menu items and keys do).
    void cancel();
    void chooseLocation();
    void exportAll();
    void stemSum();
    void processedStems();
    void review();

    // The "More exports" menu's item titles, dividers left out.
    QStringList moreExportsItems() const;
    bool chooseLocationEnabled() const;
    QString statusText() const;
    QString statusSymbol() const;

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followModel();
    void followFormat();
    void rebuildMenu();

    document::AppModel& model_;
    QPointer<document::AppModel> guard_;
    ExportOptionsActions actions_;
    model::ExportFormat format_ = model::ExportFormat::wav24;
    model::ExportSampleRate rate_ = model::ExportSampleRate::source;
    model::DitherMode dither_ = model::DitherMode::off;
    model::ExportMetadata metadata_;
    bool showMetadata_ = false;

    std::array<QWidget*, 5> cards_{};
    QComboBox* ratePicker_ = nullptr;
    QWidget* ditherRow_ = nullptr;
    QComboBox* ditherPicker_ = nullptr;
    QWidget* tags_ = nullptr;
    QToolButton* tagsDisclosure_ = nullptr;
    QWidget* tagFields_ = nullptr;
    std::array<QLineEdit*, 7> tagEdits_{};
    QWidget* statusGlyph_ = nullptr;
    kit::TextLabel* status_ = nullptr;
    QString statusSymbol_;
    QPushButton* more_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    kit::VelmarChip* choose_ = nullptr;
};

}  // namespace velmar::ui::exports
