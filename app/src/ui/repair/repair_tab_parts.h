#pragma once
// Small pieces the Artifacts, Uncompress and Diagnose tabs share: the rounded card behind a
// readout, a hairline divider, a section label, a labelled figure and the automatic start of a
// measurement once per working source. Main thread only.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::ui::repair {

// A rounded card (corner 12) filled with the lift at `lift` and bordered in the stroke colour.
class RepairTabCard final : public QWidget {
    Q_OBJECT
public:
    explicit RepairTabCard(QWidget* parent = nullptr, double lift = 0.025, double radius = 12.0);
    void setOutline(const std::optional<kit::AdaptiveColor>& outline);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double lift_;
    double radius_;
    std::optional<kit::AdaptiveColor> outline_;
};

// A 1 pt line in the stroke colour.
class RepairTabDivider final : public QWidget {
    Q_OBJECT
public:
    explicit RepairTabDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A filled circle `diameter` wide.
class RepairTabDot final : public QWidget {
    Q_OBJECT
public:
    RepairTabDot(const kit::AdaptiveColor& color, double diameter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::AdaptiveColor color_;
};

kit::TextLabel* repairTabSectionLabel(const QString& text, QWidget* parent);

// A label over its value ("LOUDNESS RANGE" over "4.2 LU").
class RepairTabStat final : public QWidget {
    Q_OBJECT
public:
    RepairTabStat(const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value, const kit::AdaptiveColor& color);
    kit::TextLabel* value() const { return value_; }

private:
    kit::TextLabel* value_ = nullptr;
};

// Starts a measurement when its view is on screen, the working source has no current result
// and nothing runs; at most once for each source path, so a failed run does not repeat itself
// until the source changes.
class RepairAutoStart {
public:
    struct Probe {
        std::function<std::optional<std::string>()> path;
        std::function<bool()> current;
        std::function<bool()> running;
        std::function<void()> start;
    };
    explicit RepairAutoStart(Probe probe) : probe_(std::move(probe)) {}
    // Called on every refresh while the view is shown.
    void check();

private:
    Probe probe_;
    bool started_ = false;
    std::optional<std::string> startedFor_;
};

}  // namespace velmar::ui::repair
