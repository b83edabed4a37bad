#pragma once
// The Setup page's calibration block: the header with "Clear profile" and "Import AutoEq…", and
// the row of the profile in use, which opens the profile picker. Every change goes straight to
// the live engine's headphone profile (no undo step). The import reads the chosen file safely on
// the main thread, stores the profile among the imports and puts it to use; its failures go to
// the window's warning line and change nothing. Main thread only.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QSettings;

namespace velmar::playback {
class RealtimeEngine;
}  // namespace velmar::playback

namespace velmar::ui::kit {
class GlyphView;
class Popover;
class TextLabel;
class VelmarButton;
}  // namespace velmar::ui::kit

namespace velmar::ui::headphones {

class HeadphoneProfilePicker;

// The current-profile row: symbol, name over detail, and the up-down chevron, as one button.
class CurrentProfileRow final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CurrentProfileRow(QWidget* parent);
    void setProfile(const QString& symbol, bool measured, const QString& name, const QString& detail);
    QString symbol() const { return symbol_; }
    kit::TextLabel* nameLabel() const { return name_; }
    kit::TextLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* symbolHolder_ = nullptr;
    kit::GlyphView* glyph_ = nullptr;
    QString symbol_;
    kit::TextLabel* name_ = nullptr;
    kit::TextLabel* detail_ = nullptr;
};

class HeadphoneProfileSection final : public QWidget {
    Q_OBJECT
public:
    using ChooseFile = std::function<std::optional<std::string>(const QString& message)>;
    using ReportError = std::function<void(std::optional<QString>)>;
    HeadphoneProfileSection(playback::RealtimeEngine& player, QSettings& preferences, ChooseFile chooseFile,
                            ReportError reportError, QWidget* parent = nullptr);

    // Clears the warning, asks for a file and imports it.
    void importProfile();
    void clearProfile();

    // Shows a fresh profile picker in a popover under the row; a clicked profile becomes the live
    // one and the popover closes.
    void openPicker();
    // The picker of the popover last opened, while it exists.
    HeadphoneProfilePicker* picker() const { return picker_; }
    kit::Popover* pickerPopover() const { return popover_; }

    CurrentProfileRow* currentProfileRow() const { return row_; }
    QAbstractButton* clearButton() const;
    QAbstractButton* importButton() const;

Q_SIGNALS:
    // The row was clicked: the window opens the profile picker.
    void pickerRequested();

private:
    void refresh();

    playback::RealtimeEngine& player_;
    QSettings& preferences_;
    ChooseFile chooseFile_;
    ReportError reportError_;
    kit::VelmarButton* clear_ = nullptr;
    kit::VelmarButton* import_ = nullptr;
    CurrentProfileRow* row_ = nullptr;
    QPointer<kit::Popover> popover_;
    QPointer<HeadphoneProfilePicker> picker_;
};

}  // namespace velmar::ui::headphones
