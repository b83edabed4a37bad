#pragma once
// The album window's settings column: the album's tags, how the songs are processed (with the
// cohesion anchor and strength in Smart Album Cohesion), how their loudness is planned, the
// delivery target, format and sample rate, and once the album is analysed the preflight summary
// of its plan. Every change writes the album queue at once; a change that alters the plan asks
// the model to re-plan from the cached analyses (no engine work). Disabled while the album job
// renders. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "document/album/album_processor.h"
#include "ui/kit/buttons.h"

class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class GlyphView;
class MiniSlider;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::album {

// One option of a picker: a radio mark and the label on a rounded row.
class AlbumOptionRow final : public kit::KitButtonBase {
    Q_OBJECT
public:
    AlbumOptionRow(const QString& label, QWidget* parent = nullptr);
    QString label() const { return label_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    bool accessibleSelected() const override { return selected_; }

protected:
    QSizeF contentSize() const override { return {240, 30}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString label_;
    bool selected_ = false;
};

// A pop-up menu drawn as the anchor's rounded box (star, label, chevrons) or as a delivery
// capsule (the value alone). A click opens the menu below it.
class AlbumMenuButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    enum class Look { anchor, capsule };
    AlbumMenuButton(Look look, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QMenu* menu() const { return menu_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    Look look_;
    QString text_;
    QMenu* menu_ = nullptr;
};

class AlbumSettingsPanel final : public QWidget {
    Q_OBJECT
public:
    explicit AlbumSettingsPanel(document::AppModel& model, QWidget* parent = nullptr);

    // What re-plans the album (the model's `rebuildAlbumPlan` unless replaced, as tests do).
    void setReplan(std::function<void()> replan) { replan_ = std::move(replan); }
    void refresh();

    // The choices as the panel's controls make them.
    void chooseProcessing(model::AlbumProcessingMode mode);
    void chooseLoudness(model::AlbumLoudnessMode mode);
    void chooseTarget(const std::string& id);
    void chooseCohesion(double cohesion);
    void chooseAnchor(const std::optional<model::Uuid>& id);

    // What is shown now.
    std::vector<AlbumOptionRow*> processingRows() const { return processingRows_; }
    std::vector<AlbumOptionRow*> loudnessRows() const { return loudnessRows_; }
    kit::TextLabel* processingHelp() const { return processingHelp_; }
    kit::TextLabel* loadSongNote() const { return loadNote_; }
    QWidget* cohesionBox() const { return cohesionBox_; }
    AlbumMenuButton* anchorMenu() const { return anchor_; }
    kit::TextLabel* cohesionValue() const { return cohesionValue_; }
    kit::MiniSlider* cohesionSlider() const { return cohesionSlider_; }
    kit::TextLabel* loudnessHelp() const { return loudnessHelp_; }
    AlbumMenuButton* targetMenu() const { return target_; }
    AlbumMenuButton* formatMenu() const { return format_; }
    AlbumMenuButton* sampleRateMenu() const { return sampleRate_; }
    QWidget* preflight() const { return preflight_; }
    kit::TextLabel* readinessLabel() const { return readiness_; }
    kit::TextLabel* preflightExplanation() const { return explanation_; }
    QWidget* profileBox() const { return profileBox_; }
    kit::TextLabel* profileLabel() const { return profile_; }
    QWidget* spreadLine() const { return spreadLine_; }
    kit::TextLabel* spreadValue() const { return spread_; }
    std::vector<kit::TextLabel*> noteLabels() const { return notes_; }
    QLineEdit* albumField() const { return fields_[0]; }
    QLineEdit* artistField() const { return fields_[1]; }
    QLineEdit* yearField() const { return fields_[2]; }
    QLineEdit* genreField() const { return fields_[3]; }

private:
    void replan();
    void songChanged();
    void rebuildProcessingRows();
    void rebuildAnchorMenu();

    document::AppModel& model_;
    document::AlbumProcessor& album_;
    std::function<void()> replan_;
    bool songLoaded_ = false;
    QWidget* content_ = nullptr;
    std::vector<QLineEdit*> fields_;
    QVBoxLayout* processingList_ = nullptr;
    std::vector<AlbumOptionRow*> processingRows_;
    std::vector<AlbumOptionRow*> loudnessRows_;
    kit::TextLabel* processingHelp_ = nullptr;
    kit::TextLabel* loadNote_ = nullptr;
    QWidget* cohesionBox_ = nullptr;
    AlbumMenuButton* anchor_ = nullptr;
    kit::TextLabel* cohesionValue_ = nullptr;
    kit::MiniSlider* cohesionSlider_ = nullptr;
    kit::TextLabel* loudnessHelp_ = nullptr;
    AlbumMenuButton* target_ = nullptr;
    AlbumMenuButton* format_ = nullptr;
    AlbumMenuButton* sampleRate_ = nullptr;
    QWidget* preflight_ = nullptr;
    kit::GlyphView* readinessIconReady_ = nullptr;
    kit::GlyphView* readinessIconNotes_ = nullptr;
    kit::TextLabel* readiness_ = nullptr;
    kit::TextLabel* explanation_ = nullptr;
    QWidget* profileBox_ = nullptr;
    kit::TextLabel* profile_ = nullptr;
    QWidget* spreadLine_ = nullptr;
    kit::TextLabel* spread_ = nullptr;
    QVBoxLayout* notesList_ = nullptr;
    std::vector<kit::TextLabel*> notes_;
    std::vector<std::string> shownNotes_;
};

}  // namespace velmar::ui::album
