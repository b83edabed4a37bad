#pragma once
// The two listening consoles. The Studio console: "LISTENING" with the input warning and the
// details switch (and, while the compact waveform lives in the console, the repair switch, the
// tools menu and the workspace switch), the details row (output device, input trim), the
// waveform canvas when the console carries it, the transport line and the loudness meter. The
// repair console of the detached repair workspace: the transport line, a hairline, the meter and
// the render status. Neither keeps state; both refresh once per event-loop turn from the card
// model. The transport line puts the transport and the source comparison side by side while they
// fit, else one above the other (AdaptiveRow). Main thread only.
#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"
#include "ui/main/waveform_card.h"

class QPainter;

namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::viz {
class WaveformLoudnessMeter;
}

namespace velmar::ui::main {

class Refresher;
class SourceComparisonRow;
class TransportRow;

// Two views side by side while both fit at their ideal widths (the first kept at least
// `firstMinimum` wide), else stacked. The second may wrap when stacked (its height for the width).
class AdaptiveRow final : public QWidget {
    Q_OBJECT
public:
    AdaptiveRow(int rowSpacing, int stackSpacing, bool stackCentred, int firstMinimum = 0, QWidget* parent = nullptr);
    // Replaces the views (owned from then on; the old first view is deleted).
    void setFirst(QWidget* first);
    void setSecond(QWidget* second);
    QWidget* first() const { return first_; }
    QWidget* second() const { return second_; }
    bool fitsRow(int width) const;
    bool stacked() const { return !fitsRow(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int firstWidth() const;
    int secondHeight(int width) const;
    void place();
    int rowSpacing_;
    int stackSpacing_;
    bool stackCentred_;
    int firstMinimum_;
    QWidget* first_ = nullptr;
    QWidget* second_ = nullptr;
};

// A header button of the Studio console: a symbol and a text (the symbol before or after it).
class ConsoleHeaderButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit ConsoleHeaderButton(QWidget* parent = nullptr);
    void setContent(const QString& text, const QString& symbol, bool symbolFirst, const kit::AdaptiveColor& color);
    QString text() const { return text_; }
    QString symbol() const { return symbol_; }
    void setAccessibleValueText(const QString& value) { value_ = value; }
    QString accessibleValue() const override { return value_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString text_;
    QString symbol_;
    bool symbolFirst_ = true;
    kit::AdaptiveColor color_ = kit::Theme::textSecondary;
    QString value_;
};

// The Studio console's surface (radius 18): the module fill, an accent wash from the top-leading
// corner (0.07 focused, 0.035 otherwise), and a border inside the edge, the accent at 0.32 while
// focused, else the stroke; 2 points wide under increased contrast. The Studio's own console
// surface and the main window's listening console draw with it. Only `exposed` (a paint event's
// region, in the painter's coordinates) needs to be right afterwards.
void paintStudioConsoleSurface(QPainter& painter, const QRectF& area, bool focused, const QRegion& exposed);

class StudioListeningConsole final : public QWidget {
    Q_OBJECT
public:
    static const QString DETAILS_TIP;
    static const QString PLAYBACK_NOTE;  // "Playback · Before monitor correction"

    StudioListeningConsole(WaveformCardModel& model, ListeningParts parts, QWidget* parent = nullptr);
    ~StudioListeningConsole() override;
    void flush();

    // The waveform lives in this console now (the compact layout outside the focus layout).
    bool consoleWaveform() const { return consoleWaveform_; }
    ConsoleHeaderButton* inputWarningButton() const { return warning_; }
    ConsoleHeaderButton* detailsButton() const { return details_; }
    QWidget* detailsRow() const { return detailsRow_; }
    kit::TextLabel* playbackNote() const { return note_; }
    RepairModeToggle* repairToggle() const { return repairToggle_; }
    WaveformWorkspaceToggle* workspaceToggle() const { return workspaceToggle_; }
    QWidget* toolsMenu() const { return tools_; }
    WaveformCanvas* canvas() const { return canvas_; }
    QWidget* passageEditorBar() const { return passageBar_; }
    AdaptiveRow* transportLine() const { return line_; }
    TransportRow* transportRow() const;
    viz::WaveformLoudnessMeter* meter() const { return meter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildTransport(bool integrated);
    // The console's surface over the band's fill as a whole repaint draws it, at the console's
    // size and pixel ratio: what the waveform's playhead and the meter's bars and readouts lay
    // under themselves to paint opaquely. Drawn again only when the size, the focus, the contrast
    // or a colour changes.
    const QImage& surfacePicture();
    // The kept surface under `widget` (a descendant), painted into `region` of it.
    void paintGround(QPainter& painter, const QWidget* widget, const QRegion& region);
    // The kept surface under the waveform's bar field, at the field's size.
    QImage fieldGround();

    struct SurfaceKey {
        QSize size;
        qreal ratio = 0.0;
        bool focused = false, contrast = false;
        QRgb bg = 0, fill = 0, accent = 0, accentEnd = 0, stroke = 0;
        bool operator==(const SurfaceKey&) const = default;
    };
    std::optional<SurfaceKey> surfaceKey_;
    QImage surface_;
    struct FieldKey {
        qint64 surface = 0;
        QRect area;
        bool operator==(const FieldKey&) const = default;
    };
    std::optional<FieldKey> fieldKey_;
    QImage field_;

    WaveformCardModel& model_;
    ListeningParts parts_;
    std::unique_ptr<Refresher> refresher_;
    bool consoleWaveform_ = false;
    bool focus_ = false;
    ConsoleHeaderButton* warning_ = nullptr;
    ConsoleHeaderButton* details_ = nullptr;
    RepairModeToggle* repairToggle_ = nullptr;
    QWidget* tools_ = nullptr;
    WaveformWorkspaceToggle* workspaceToggle_ = nullptr;
    QWidget* detailsRow_ = nullptr;
    kit::TextLabel* note_ = nullptr;
    WaveformCanvas* canvas_ = nullptr;
    QWidget* passageBar_ = nullptr;
    AdaptiveRow* line_ = nullptr;
    std::optional<bool> integrated_;
    viz::WaveformLoudnessMeter* meter_ = nullptr;
    // The details state the meter was last placed for (none before the first refresh).
    std::optional<bool> placedDetails_;
};

class RepairListeningConsole final : public QWidget {
    Q_OBJECT
public:
    static const QString MEASURED;      // "Final render measured"
    static const QString NOT_MEASURED;  // "Final render not measured for these settings"

    RepairListeningConsole(WaveformCardModel& model, ListeningParts parts, QWidget* parent = nullptr);
    ~RepairListeningConsole() override;
    void flush();

    AdaptiveRow* transportLine() const { return line_; }
    kit::TextLabel* renderStatus() const { return status_; }
    viz::WaveformLoudnessMeter* meter() const { return meter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    WaveformCardModel& model_;
    ListeningParts parts_;
    std::unique_ptr<Refresher> refresher_;
    AdaptiveRow* line_ = nullptr;
    kit::TextLabel* status_ = nullptr;
    viz::WaveformLoudnessMeter* meter_ = nullptr;
};

}  // namespace velmar::ui::main
