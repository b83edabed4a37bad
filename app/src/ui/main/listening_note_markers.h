#pragma once
// The listening-note markers laid over a song waveform: one 22-point round button per note whose
// time falls inside the part of the song the waveform shows, its top on the waveform's top edge
// and its centre kept at least 11 points from either side. A click plays the note's moment and
// opens the notes window. Nothing is drawn while the reference plays or without a song length.
// The pointer passes to the waveform everywhere but on a marker. Main thread only.
#include <QObject>
#include <QString>
#include <QWidget>

#include <vector>

#include "model/documents/listening_note.h"
#include "ui/kit/buttons.h"

namespace velmar::ui::kit {
class TipModifier;
}

namespace velmar::ui::main {

// What the markers read, and what a click does.
class ListeningNoteMarkersModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::vector<model::ListeningNote> notes() const = 0;
    virtual double duration() const = 0;  // seconds; 0 or less: no song
    virtual bool referencePlaying() const = 0;
    // Plays the note's moment and selects it, then raises the notes window.
    virtual void activate(const model::ListeningNote& note) = 0;

Q_SIGNALS:
    // The notes, the song length or the reference playback changed.
    void changed();
};

// One marker: the note's symbol on a round well.
class ListeningNoteMarker final : public kit::KitButtonBase {
    Q_OBJECT
public:
    static constexpr int SIZE = 22;
    explicit ListeningNoteMarker(QWidget* parent = nullptr);
    void setNote(const model::ListeningNote& note);
    const model::ListeningNote& note() const { return note_; }
    // "bookmark.fill" for an open note, "checkmark.circle.fill" for a resolved one.
    QString symbol() const;

protected:
    QSizeF contentSize() const override { return {SIZE, SIZE}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    model::ListeningNote note_;
    kit::TipModifier* tip_ = nullptr;
};

class ListeningNoteMarkers final : public QWidget {
    Q_OBJECT
public:
    struct Window {
        double lower = 0.0;
        double upper = 1.0;
    };
    struct Placed {
        model::ListeningNote note;
        double x = 0.0;  // the marker's centre; its centre height is 11
    };

    // `model` (may be null: nothing is drawn) must outlive the overlay.
    explicit ListeningNoteMarkers(ListeningNoteMarkersModel* model, QWidget* parent = nullptr);
    void setModel(ListeningNoteMarkersModel* model);
    void setWindow(Window window);
    // False: the markers are drawn but the pointer passes through them (the passage editor).
    void setTakesInput(bool takes);
    bool takesInput() const { return takesInput_; }

    // The centre of a marker at `fraction` of the song on a waveform `width` wide.
    static double markerX(double fraction, Window window, double width);
    // The markers to draw, in the notes' order (later ones on top).
    static std::vector<Placed> place(const std::vector<model::ListeningNote>& notes, double duration,
                                     bool referencePlaying, Window window, double width);
    // The texts of a marker: its help ("1:40 · Listen here") and accessible name ("Listening
    // note at 1:40: Listen here", "Resolved note at …").
    static QString helpText(const model::ListeningNote& note);
    static QString accessibleText(const model::ListeningNote& note);

    // The markers on show now.
    std::vector<ListeningNoteMarker*> markers() const;
    // Applies pending changes now.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ListeningNoteMarkersModel* model_ = nullptr;
    QMetaObject::Connection connection_;
    Window window_;
    bool takesInput_ = true;
    std::vector<ListeningNoteMarker*> pool_;
};

}  // namespace velmar::ui::main
