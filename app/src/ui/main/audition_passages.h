#pragma once
// The audition passages on the song waveform: the band that marks the passage the player loops,
// the editor overlay that draws and reshapes the passage being edited, the editor's bar (name,
// span, Cancel, Save passage) and the "Passages" chip whose popup lists the saved passages.
// Main thread only; the model must outlive every view.
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "model/processing/reference_match.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::playback {
class RealtimeEngine;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
class VelmarIconButton;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

// The passage arithmetic of the waveform overlays, in seconds of the whole song.
namespace passage_geometry {
// The time under x on a `width` wide overlay for a `duration` long song: within 0...duration, 0
// when anything is not finite or the width or duration is not positive.
double timeAt(double x, double width, double duration);
// The passage a drag from `origin` to `current` draws: either direction, at least the minimum
// length, inside the song. Nothing when a value is not finite or the song is shorter than the
// minimum length.
std::optional<std::pair<double, double>> dragSpan(double origin, double current, double duration);
// The highlight's left and right edges as fractions of the width; nothing without a passage or
// a positive duration.
std::optional<std::pair<double, double>> highlightFractions(const std::optional<model::AuditionRegion>& region,
                                                            double duration);
// The passages panel's form for "New passage at playhead": "Passage " and the next number, the
// playhead (kept a quarter second before the end) and ten seconds on, both rounded down to a tenth.
struct PassageForm {
    QString name;
    QString start;
    QString end;
};
PassageForm newPassageAt(std::size_t savedCount, double progress, double duration);
// The span the form's typed times give: both read, the end within the song, at least 0.25 s long.
std::optional<std::pair<double, double>> proposedSpan(const QString& start, const QString& end, double duration);
// The passage list's height: 64 points a passage, at most 240 (it scrolls beyond).
int passageListHeight(std::size_t count);
// "1:00.0 – 1:10.0".
QString spanText(const model::AuditionRegion& region);
}  // namespace passage_geometry

// Marks the passage set on the player: an accent band over the waveform. Hidden from
// accessibility; lets the pointer through.
class AuditionRegionHighlight final : public QWidget {
public:
    explicit AuditionRegionHighlight(playback::RealtimeEngine& player, QWidget* parent = nullptr);
    // The band in this view's coordinates; empty when nothing is marked.
    QRectF band() const;
    // Whether a passage is marked on the song (the band may still be empty at no width).
    bool marks() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    playback::RealtimeEngine& player_;
};

// Over the waveform while the passage editor is open: a drag draws the passage being edited
// (moving at least 3 points first), the two handles move its edges. Each handle is also one
// adjustable accessibility element ("Passage start", "Passage end", valued by its time) that
// steps its edge by half a second. Closes the editor, saving nothing, when repair mode starts or
// the reference starts playing.
class PassageSelectionOverlay final : public QWidget {
public:
    explicit PassageSelectionOverlay(document::AppModel& model, QWidget* parent = nullptr);
    static constexpr int HANDLE_WIDTH = 22;
    static constexpr int DRAG_THRESHOLD = 3;
    static constexpr double STEP_SECONDS = 0.5;
    enum class Edge { start, end };
    // The handles' rectangles (empty without a draft).
    QRect startHandle() const;
    QRect endHandle() const;
    // The handle's accessibility element: a child over its rectangle, shown while a draft exists.
    QWidget* edgeHandle(Edge edge) const { return edge == Edge::start ? startElement_ : endElement_; }
    // Moves one edge of the draft by `deltaSeconds` within the limits a handle drag keeps; nothing
    // without a draft, while editing is not allowed or on a song shorter than the minimum passage.
    void stepEdge(Edge edge, double deltaSeconds);
    // The edge's time ("1:05.0"), empty without a draft.
    QString edgeTimeText(Edge edge) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, pending, create, start, end };
    std::optional<std::pair<double, double>> draftEdges() const;
    void createTo(double x);
    void moveEdge(double x);
    // Moves one edge of the draft to `t` seconds through the handles' limits.
    void setEdge(Edge edge, double t);
    void placeHandles();

    document::AppModel& model_;
    QWidget* startElement_ = nullptr;
    QWidget* endElement_ = nullptr;
    Drag drag_ = Drag::none;
    double pressX_ = 0.0;
    std::optional<double> origin_;
};

// The main waveform's passage layer: the looped passage's band, and over it the editor's overlay
// while the editor is open. Both fill the layer. With neither (no passage marked, the editor
// closed) it says it shows nothing, and the waveform's passage layer that holds it hides.
class PassageLayer final : public QWidget {
public:
    explicit PassageLayer(document::AppModel& model, QWidget* parent = nullptr);
    AuditionRegionHighlight* highlight() const { return highlight_; }
    PassageSelectionOverlay* overlay() const { return overlay_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    document::AppModel& model_;
    AuditionRegionHighlight* highlight_ = nullptr;
    PassageSelectionOverlay* overlay_ = nullptr;
};

// The open passage editor's bar: a hint until a passage is drawn, then its name field and span;
// Cancel and Save passage. Hidden while the editor is closed.
class PassageEditorBar final : public QWidget {
public:
    explicit PassageEditorBar(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* nameField() const { return name_; }
    kit::VelmarChip* saveChip() const { return save_; }
    kit::VelmarChip* cancelChip() const { return cancel_; }
    QString spanText() const;
    QString hintText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    kit::TextLabel* hint_ = nullptr;
    QLineEdit* name_ = nullptr;
    kit::TextLabel* span_ = nullptr;
    kit::VelmarChip* cancel_ = nullptr;
    kit::VelmarChip* save_ = nullptr;
};

// The popup's content: the saved passages with listen, loop and their menu (edit on the
// waveform, edit the times, delete), "End loop" while one loops, and the creation chips or the
// form for a new or edited passage.
class AuditionRegionsPanel final : public QWidget {
public:
    explicit AuditionRegionsPanel(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    // What the chips and menus do.
    void newAtPlayhead();
    void editTimes(const model::AuditionRegion& region);
    void remove(const model::AuditionRegion& region);
    void endLoop();
    void save();
    void cancelForm();
    bool editing() const { return editing_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* startField() const { return start_; }
    QLineEdit* endField() const { return end_; }
    kit::VelmarChip* saveChip() const { return save_; }
    kit::VelmarChip* drawChip() const { return draw_; }
    kit::VelmarChip* newChip() const { return new_; }
    kit::VelmarChip* endLoopChip() const { return endLoop_; }
    QScrollArea* list() const { return list_; }
    // The rows' listen and loop buttons, in list order; a loop button is tinted with the accent
    // while its passage loops.
    std::vector<QWidget*> listenButtons() const { return listen_; }
    std::vector<kit::VelmarIconButton*> loopButtons() const { return loop_; }

private:
    void rebuildRows();
    std::optional<model::AuditionRegion> proposed() const;
    document::AppModel& model_;
    bool editing_ = false;
    std::optional<model::Uuid> editingID_;
    kit::VelmarChip* endLoop_ = nullptr;
    kit::TextLabel* empty_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QWidget*> listen_;
    std::vector<kit::VelmarIconButton*> loop_;
    std::vector<model::Uuid> loopIDs_;
    std::vector<QWidget*> menus_;
    QWidget* form_ = nullptr;
    QWidget* creation_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* end_ = nullptr;
    kit::VelmarChip* save_ = nullptr;
    kit::VelmarChip* draw_ = nullptr;
    kit::VelmarChip* new_ = nullptr;
};

// The "Passages" chip ("Looping" while a passage loops): a popup holds the passages panel. Off
// without a song.
class AuditionRegionsButton final : public QWidget {
public:
    explicit AuditionRegionsButton(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    kit::VelmarChip* chip() const { return chip_; }
    // The popup's passage lines, in list order ("Chorus  1:00.0 – 1:10.0").
    QStringList listedPassages() const;
    void showPopup();
    QWidget* popup() const { return popup_; }
    AuditionRegionsPanel* panel() const;

private:
    document::AppModel& model_;
    kit::VelmarChip* chip_ = nullptr;
    QPointer<QWidget> popup_;
};

}  // namespace velmar::ui::main
