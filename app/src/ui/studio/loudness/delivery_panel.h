#pragma once
// The Loudness tab's second card: the headline of the chosen target, its Target, Ceiling and
// Mode tiles, the live output meter, the console of the limiter and release check cards, the
// collapsible delivery check of the last master (one row per platform, the TARGET badge or the
// Match button), "Open Delivery Review" and, for Club and Ultra, the high-target warning.
// The headline, tiles, badges and Match buttons follow the target at once; the verdicts change
// only with the model's delivery checks. Main thread only.
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "model/reports/delivery.h"
#include "ui/kit/buttons.h"
#include "ui/kit/height_reveal.h"
#include "ui/kit/motion.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class InfoDot;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit
namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::studio::loudness {

class LimiterPanel;
class LiveOutputMeter;
class LoudnessInfoTile;
class ReleaseCheckPanel;

const kit::AdaptiveColor& deliveryStatusColor(model::DeliveryStatus status);

// The verdict chip: the text in the status colour on a capsule of it.
class DeliveryStatusChip final : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryStatusChip(QWidget* parent = nullptr);
    void setStatus(model::DeliveryStatus status, const QString& text);
    model::DeliveryStatus status() const { return status_; }
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    model::DeliveryStatus status_ = model::DeliveryStatus::pass;
    QString text_;
};

// The delivery check's header: the whole row is one button that opens and closes the rows.
class DeliveryDisclosure final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit DeliveryDisclosure(QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }
    DeliveryStatusChip* chip() const { return chip_; }
    kit::InfoDot* infoDot() const { return info_; }
    QString accessibleValue() const override;
    // The chevron's turn as drawn: −90 collapsed, 0 expanded.
    double chevronRotation() const { return expanded_ ? 0.0 : -90.0; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_ = nullptr;
    DeliveryStatusChip* chip_ = nullptr;
    kit::InfoDot* info_ = nullptr;
    bool expanded_ = false;
};

// One platform: status symbol, name and level, the loudness and peak details, and the trailing
// TARGET badge or Match button.
class DeliveryCheckRow final : public QWidget {
    Q_OBJECT
public:
    DeliveryCheckRow(const model::DeliveryCheck& check, QWidget* parent = nullptr);
    const model::DeliveryCheck& check() const { return check_; }
    void setTargetID(const std::string& targetID);
    kit::TextLabel* levelLabel() const { return level_; }
    kit::TextLabel* loudnessDetail() const { return loudness_; }
    kit::TextLabel* peakDetail() const { return peak_; }
    QString symbol() const;
    bool showsTargetBadge() const;
    kit::VelmarChip* matchButton() const { return match_; }
    bool showsMatch() const;

Q_SIGNALS:
    void matchRequested(const QString& targetID);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    model::DeliveryCheck check_;
    kit::TextLabel* level_ = nullptr;
    kit::TextLabel* loudness_ = nullptr;
    kit::TextLabel* peak_ = nullptr;
    kit::TextLabel* badge_ = nullptr;
    kit::VelmarChip* match_ = nullptr;
};

class DeliveryPanel final : public QWidget {
    Q_OBJECT
public:
    DeliveryPanel(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr);
    ~DeliveryPanel() override;

    kit::TextLabel* headline() const { return headline_; }
    const std::vector<LoudnessInfoTile*>& tiles() const { return tiles_; }
    LiveOutputMeter* meter() const { return meter_; }
    LimiterPanel* limiter() const { return limiter_; }
    ReleaseCheckPanel* releaseCheck() const { return release_; }
    // The delivery check card: the empty sentence, or the disclosure and its rows.
    QWidget* deliveryCheckCard() const { return checkCard_; }
    kit::TextLabel* emptyCheckSentence() const { return emptySentence_; }
    DeliveryDisclosure* disclosure() const { return disclosure_; }
    const std::vector<DeliveryCheckRow*>& checkRows() const { return rows_; }
    bool rowsShown() const;
    // How far the rows are open, 0 to 1 (a spring may pass 1 on its way).
    double rowsReveal() const;
    // The spring the rows open and close with.
    static constexpr kit::MotionToken CHECK_SPRING{kit::MotionToken::Curve::spring, 0, 0.28, 0.86, 0};
    kit::VelmarChip* reviewButton() const { return review_; }
    QWidget* highTargetWarning() const { return warning_; }
    void flush();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void match(const QString& targetID);
    document::AppModel& model_;
    main::ContentController& controller_;
    kit::TextLabel* headline_ = nullptr;
    std::vector<LoudnessInfoTile*> tiles_;
    LiveOutputMeter* meter_ = nullptr;
    LimiterPanel* limiter_ = nullptr;
    ReleaseCheckPanel* release_ = nullptr;
    QWidget* checkCard_ = nullptr;
    QWidget* emptyHeader_ = nullptr;
    kit::TextLabel* emptySentence_ = nullptr;
    DeliveryDisclosure* disclosure_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    std::vector<DeliveryCheckRow*> rows_;
    std::vector<model::DeliveryCheck> shownChecks_;
    kit::VelmarChip* review_ = nullptr;
    QWidget* warning_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
    std::unique_ptr<kit::HeightReveal> rowsReveal_;
    bool rowsShown_ = false;  // a refresh has shown the rows' state once
};

}  // namespace velmar::ui::studio::loudness
