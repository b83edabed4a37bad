#pragma once
// The comparison cues inside the reference panel: one cue in the song and one in the reference,
// each set at the playhead, typed, or dragged on its waveform strip; linked, switching between
// the two keeps the time elapsed since the cues. The strips' arithmetic is in plain functions.
// Main thread only; the reference's peaks are read on a pool thread and kept only while the
// reference is still the one they were read for.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui {
class PassageMatchControls;
}

namespace velmar::ui::reference {

namespace cue_geometry {
// The marker's x on a strip `width` wide: width × time / duration, at most width − 2 and at least 0;
// 0 when the duration is not above 0 or the result is no number.
double markerX(double width, double time, double duration);
// The cue a pointer at x sets: the time under x within the recording, kept a quarter second
// before its end; 0 when anything is not finite or not positive.
double cueAt(double x, double width, double duration);
// A keyboard step of the marker: half a second either way, kept within 0 and a quarter second
// before the end.
double steppedCue(double time, double duration, bool forward);
// Both typed times read and each lies before the end of its recording.
bool typedCuesValid(const QString& song, const QString& reference, double songLength, double referenceLength);
}  // namespace cue_geometry

// One recording's strip: its peaks as bars, the shade up to the cue and the cue's marker. A
// press or drag moves the cue at once while enabled; with focus, the arrow keys step it by half
// a second.
class ReferenceCueWaveform final : public QWidget {
    Q_OBJECT
public:
    ReferenceCueWaveform(const QString& title, QWidget* parent = nullptr);
    void setSamples(std::vector<float> samples);
    void setDuration(double seconds);
    void setTime(double seconds);
    void setEnabledForEditing(bool enabled);
    double time() const { return time_; }
    double duration() const { return duration_; }
    bool editable() const { return editable_; }
    const QString& title() const { return title_; }
    // Half a second later or earlier, as the arrow keys and assistive technology adjust it.
    void step(bool forward);
    QSize sizeHint() const override { return {320, 64}; }

Q_SIGNALS:
    void timeEdited(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moveTo(double x);
    QString title_;
    std::vector<float> samples_;
    double duration_ = 0.0;
    double time_ = 0.0;
    bool editable_ = false;
};

class ReferenceCuesView final : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceCuesView(document::AppModel& model, QWidget* parent = nullptr);
    ~ReferenceCuesView() override;
    void refresh();
    // Cue editing is allowed: passages may be edited and a reference player exists.
    bool editingAllowed() const;
    kit::VelmarChip* linkChip() const { return link_; }
    kit::VelmarChip* editChip() const { return edit_; }
    kit::VelmarChip* saveChip() const { return save_; }
    kit::VelmarChip* setHereChip(bool reference) const { return reference ? setReference_ : setSong_; }
    QLineEdit* songField() const { return songField_; }
    QLineEdit* referenceField() const { return referenceField_; }
    ReferenceCueWaveform* strip(bool reference) const { return reference ? referenceStrip_ : songStrip_; }
    PassageMatchControls* passageMatchControls() const { return passageMatch_; }
    bool editing() const { return editing_; }
    bool showsInvalidHint() const;
    void toggleEditing();
    void saveTyped();
    void setHere(bool reference);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readReferencePeaks();
    double songLength() const;
    double referenceLength() const;
    void writeCue(bool reference, double seconds);

    document::AppModel& model_;
    bool editing_ = false;
    kit::VelmarChip* link_ = nullptr;
    kit::VelmarChip* edit_ = nullptr;
    kit::VelmarChip* gain_ = nullptr;
    kit::VelmarChip* save_ = nullptr;
    kit::VelmarChip* setSong_ = nullptr;
    kit::VelmarChip* setReference_ = nullptr;
    kit::VelmarChip* listenSong_ = nullptr;
    kit::VelmarChip* listenReference_ = nullptr;
    QWidget* editRow_ = nullptr;
    QLineEdit* songField_ = nullptr;
    QLineEdit* referenceField_ = nullptr;
    kit::TextLabel* invalid_ = nullptr;
    kit::TextLabel* hint_ = nullptr;
    ReferenceCueWaveform* songStrip_ = nullptr;
    ReferenceCueWaveform* referenceStrip_ = nullptr;
    PassageMatchControls* passageMatch_ = nullptr;
    // The reference the peaks being read belong to; replaced on every new read.
    std::shared_ptr<std::string> reading_;
};

}  // namespace velmar::ui::reference
