#pragma once
// The Loudness tab's release check card: one verdict over the model's release checks (the
// failures, else the notes, else "Ready") on a badge in its colour, the title ("RELEASE CHECK"
// while the last render is current and has a report, "PREFLIGHT CHECK" otherwise) and one chip
// for each of the first six checks, in an adaptive grid of columns at least 156 wide. Read-only.
// Main thread only.
#include <QWidget>

#include <functional>
#include <vector>

#include "model/processing/setting_enums.h"
#include "ui/kit/theme.h"
#include "ui/studio/loudness/loudness_texts.h"

namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::studio::loudness {

struct ReleaseCheckInputs {
    std::vector<model::ReleaseCheckItem> checks;
    bool exportCurrent = false;
    bool hasReport = false;
};

const kit::AdaptiveColor& releaseToneColor(ReleaseTone tone);
const kit::AdaptiveColor& releaseSeverityColor(model::ReleaseCheckSeverity severity);

// One check: its dot in the severity's colour and its title; the message is its tip.
class ReleaseCheckChip final : public QWidget {
    Q_OBJECT
public:
    explicit ReleaseCheckChip(const model::ReleaseCheckItem& item, QWidget* parent = nullptr);
    const model::ReleaseCheckItem& item() const { return item_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    model::ReleaseCheckItem item_;
};

class ReleaseCheckPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ReleaseCheckPanel(std::function<ReleaseCheckInputs()> source, QWidget* parent = nullptr);

    // Reads the source again and rebuilds what changed.
    void refresh();
    const ReleaseVerdict& verdict() const { return verdict_; }
    QString title() const;
    QString verdictText() const;
    const std::vector<ReleaseCheckChip*>& chips() const { return chips_; }
    int chipColumns() const;
    // The badge's circle, in the panel's coordinates.
    QRectF badgeRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int width);
    double gridWidth(int width) const;
    int chipRowHeight() const;
    std::function<ReleaseCheckInputs()> source_;
    ReleaseCheckInputs shown_;
    bool read_ = false;
    ReleaseVerdict verdict_;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* verdictLabel_ = nullptr;
    std::vector<ReleaseCheckChip*> chips_;
};

}  // namespace velmar::ui::studio::loudness
