#pragma once
// The Translation Check window's content: the master heard through the listener's own monitoring,
// a mono fold-down or a modelled room, each with the one question to listen for. Everything it
// shows comes from the live engine's check; showing the view begins a check (leaving the
// reference first), hiding it ends the check, which restores the monitoring exactly. Main thread only.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

#include "playback/monitoring/headphone_setup.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::review {

inline constexpr int TRANSLATION_PERSPECTIVE_COUNT = 5;

// The room picture for one perspective: rings, the two listening lines, symbol and caption.
class TranslationRoomGraphic final : public QWidget {
    Q_OBJECT
public:
    explicit TranslationRoomGraphic(QWidget* parent = nullptr);
    void setPerspective(playback::TranslationPerspective perspective);
    playback::TranslationPerspective perspective() const { return perspective_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    playback::TranslationPerspective perspective_ = playback::TranslationPerspective::normal;
};

// One perspective's choice: its symbol over its name, highlighted while current.
class TranslationPerspectiveButton final : public QAbstractButton {
    Q_OBJECT
public:
    TranslationPerspectiveButton(playback::TranslationPerspective perspective, QWidget* parent = nullptr);
    playback::TranslationPerspective perspective() const { return perspective_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    playback::TranslationPerspective perspective_;
    bool current_ = false;
};

class TranslationCheckView final : public QWidget {
    Q_OBJECT
public:
    TranslationCheckView(document::AppModel& model, tools::ToolWindowStore* windows, QWidget* parent = nullptr);
    ~TranslationCheckView() override;

    // What the view shows now (no running check counts as normal).
    playback::TranslationPerspective shownPerspective() const;
    TranslationPerspectiveButton* perspectiveButton(playback::TranslationPerspective perspective) const;
    QString statusText() const;
    QString questionText() const;
    const TranslationRoomGraphic* graphic() const { return graphic_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> windows_;
    TranslationRoomGraphic* graphic_ = nullptr;
    std::array<TranslationPerspectiveButton*, TRANSLATION_PERSPECTIVE_COUNT> buttons_{};
    kit::TextLabel* question_ = nullptr;
    kit::TextLabel* description_ = nullptr;
    QWidget* statusSpinner_ = nullptr;
    QWidget* statusWarning_ = nullptr;
    QWidget* statusShield_ = nullptr;
    kit::TextLabel* status_ = nullptr;
};

}  // namespace velmar::ui::review
