#pragma once
// One row of the album's track list (number, title field, status line, anchor star, notes badge,
// trim and fade button, remove button) and the list that holds the rows, takes dropped files and
// puts dragged rows down in a new place. The row shows one track's values as the window hands
// them over; its clicks go back to the window. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "document/album/album_processor.h"
#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"

class QLineEdit;

namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::album {

// A round 28 × 28 button with a symbol on a fill (the anchor star, the scissors), or the bare
// symbol without a fill (the remove button).
class AlbumRoundButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    AlbumRoundButton(const QString& symbol, double symbolSize, QWidget* parent = nullptr);
    void setLook(const QString& symbol, const kit::AdaptiveColor& ink, std::optional<kit::AdaptiveColor> fill);
    QString symbol() const { return symbol_; }
    const kit::AdaptiveColor& ink() const { return ink_; }
    // The accessibility of the anchor star.
    void setAccessibleState(const QString& value, bool selected);
    QString accessibleValue() const override { return value_; }
    bool accessibleSelected() const override { return selected_; }

protected:
    QSizeF contentSize() const override { return {28, 28}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString symbol_;
    double symbolSize_;
    kit::AdaptiveColor ink_ = kit::Theme::textDim;
    std::optional<kit::AdaptiveColor> fill_;
    QString value_;
    bool selected_ = false;
};

// The capsule that counts a track's release notes.
class AlbumNotesBadge final : public QWidget {
public:
    explicit AlbumNotesBadge(QWidget* parent = nullptr);
    void setCount(size_t count);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class AlbumTrackRow final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<QString(const model::Uuid&)> title;
        std::function<void(const model::Uuid&, const QString&)> setTitle;
        std::function<void(const model::Uuid&)> toggleAnchor;
        std::function<void(const model::Uuid&)> openEditor;
        std::function<void(const model::Uuid&)> remove;
        // A drag of this row began.
        std::function<void(const model::Uuid&)> startDrag;
    };
    AlbumTrackRow(const model::Uuid& id, Actions actions, QWidget* parent = nullptr);

    const model::Uuid& id() const { return id_; }
    // Shows the track's values; the title field keeps its text (and its cursor) when it is equal.
    void showTrack(const document::AlbumTrack& track, const document::AlbumProcessor& album);

    kit::TextLabel* numberLabel() const { return number_; }
    QLineEdit* titleField() const { return title_; }
    kit::TextLabel* statusLabel() const { return status_; }
    AlbumRoundButton* anchorButton() const { return star_; }
    AlbumNotesBadge* notesBadge() const { return notes_; }
    AlbumRoundButton* editButton() const { return edit_; }
    AlbumRoundButton* removeButton() const { return remove_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyTitleColours();

    model::Uuid id_;
    Actions actions_;
    kit::TextLabel* number_ = nullptr;
    QLineEdit* title_ = nullptr;
    kit::TextLabel* status_ = nullptr;
    AlbumRoundButton* star_ = nullptr;
    AlbumNotesBadge* notes_ = nullptr;
    AlbumRoundButton* edit_ = nullptr;
    AlbumRoundButton* remove_ = nullptr;
    std::optional<QPoint> pressAt_;
};

// The MIME type of a dragged row: its position in the list as decimal text.
inline constexpr const char* ALBUM_ROW_MIME = "application/x-velmar-album-row";

// The list column's drop target: dragged rows and dropped files.
class AlbumTrackDropArea final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<bool(const QList<QUrl>&)> dropFiles;
        std::function<void(size_t from, size_t destination)> moveRow;
        // The position before which a drop at a point of the screen goes.
        std::function<size_t(const QPoint& global)> destinationAt;
    };
    AlbumTrackDropArea(Actions actions, QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Actions actions_;
};

}  // namespace velmar::ui::album
