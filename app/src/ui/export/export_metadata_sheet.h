#pragma once
// The metadata sheet: edits the tags later MP3 and M4A exports embed. It holds nothing itself:
// every keystroke goes straight into the bound tags (in the application the model's, which are
// session content and outside the undo history), and closing loses nothing. Main thread only.
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/processing/setting_enums.h"

class QLineEdit;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::exports {

inline constexpr const char* EXPORT_METADATA_TITLE = "Export Metadata";
inline constexpr const char* EXPORT_METADATA_SUBTITLE =
    "Embedded into MP3 and M4A exports. WAV and FLAC are exported untagged.";
inline constexpr int EXPORT_METADATA_WIDTH = 440;

// Where the sheet reads and writes the tags.
struct ExportMetadataBinding {
    std::function<model::ExportMetadata()> get;
    std::function<void(const model::ExportMetadata&)> set;
    // The model's tags.
    static ExportMetadataBinding to(document::AppModel& model);
};

class ExportMetadataSheet final : public QWidget {
    Q_OBJECT
public:
    ExportMetadataSheet(ExportMetadataBinding metadata, std::function<void()> onClose, QWidget* parent = nullptr);

    // One labelled entry: the label in capitals over a one-line field showing `prompt` while
    // empty, editing `member` of the tags; `width` fixes the field's width (none: as wide as room
    // allows).
    QWidget* field(const QString& label, std::string model::ExportMetadata::*member, const QString& prompt,
                   std::optional<int> width);

    // Shows the bound tags again (after a change made elsewhere).
    void reload();
    void clear();

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The title field has the keyboard when the sheet opens, so the first keystroke lands there.
    void showEvent(QShowEvent* event) override;

private:
    ExportMetadataBinding metadata_;
    std::function<void()> onClose_;
    std::vector<std::pair<QLineEdit*, std::string model::ExportMetadata::*>> edits_;
};

}  // namespace velmar::ui::exports
