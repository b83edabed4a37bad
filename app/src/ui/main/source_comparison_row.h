#pragma once
// The source comparison row of the listening consoles: the three sources (Original, Mastered,
// Reference) in one group under a selection highlight that slides to the source being heard, one
// pill per saved version (A–D), the Gain Match and Mono monitoring pills, and room for the
// headphone control, all in one flow that wraps into further rows (8 apart) when the console is
// narrow, keeping their order and never splitting a group. The row keeps no state: the source
// heard, gain match and mono live in the live engine, the versions in the document; every pill
// calls one operation of SourceComparisonModel. Main thread only.
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"

namespace velmar::ui::kit {
class StudioWrapLayout;
}

namespace velmar::ui::main {

enum class ComparisonSource { original, mastered, reference };

// One saved version as its pill shows it.
struct SavedVersionPill {
    QString id;         // the version's identity, handed back to loadVersion
    QString slotLabel;  // "A"…"D" by position among the first four, else the version's name
    QString name;
    bool current = false;  // the version last loaded
    friend bool operator==(const SavedVersionPill&, const SavedVersionPill&) = default;
};

// What the row reads and calls: the live engine's sources and monitoring, the document's versions.
class SourceComparisonModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool playingReference() const = 0;
    virtual bool playingMastered() const = 0;
    // The song is in the live engine, so the mastered side can play live.
    virtual bool masteredReady() const = 0;
    virtual bool hasRenderedMaster() const = 0;
    virtual bool hasReference() const = 0;
    virtual bool gainMatchEnabled() const = 0;
    virtual bool monoCheckEnabled() const = 0;
    virtual bool isPreparingExportMaster() const = 0;
    virtual std::vector<SavedVersionPill> versions() const = 0;

    virtual void switchTo(bool mastered) = 0;
    virtual void switchToReference() = 0;
    virtual void setGainMatchEnabled(bool on) = 0;
    virtual void setMonoCheck(bool on) = 0;
    virtual void loadVersion(const QString& id) = 0;

Q_SIGNALS:
    void stateChanged();
};

// The source heard: the reference while it plays, else the mastered side while it plays, else
// the original.
ComparisonSource comparisonSourceHeard(bool playingReference, bool playingMastered);
// The Mastered pill's tip for whether it can play and whether an export master is building.
QString masteredSourceTip(bool masteredAvailable, bool preparingExportMaster);
// "Recall version A (Warm). Live processing; …"; the name only when it differs from the label.
QString savedVersionTip(const QString& slotLabel, const QString& name);

// A source pill: the label over the group's sliding highlight, at least `minWidth` wide.
class SourcePill final : public kit::KitButtonBase {
    Q_OBJECT
public:
    static constexpr double DISABLED_OPACITY = 0.35;
    SourcePill(const QString& label, double minWidth, QWidget* parent = nullptr);
    QString label() const { return label_; }
    void setOn(bool on);
    bool isOn() const { return on_; }
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 8.0; }

private:
    QString label_;
    double minWidth_;
    bool on_ = false;
};

// One saved version: its slot letter on a 28 × 26 rounded pill, filled in its colour while current.
class VersionPill final : public kit::KitButtonBase {
    Q_OBJECT
public:
    VersionPill(const SavedVersionPill& version, int slot, QWidget* parent = nullptr);
    void setVersion(const SavedVersionPill& version, int slot);
    const SavedVersionPill& version() const { return version_; }
    QString accessibleValue() const override;
    bool accessibleSelected() const override { return version_.current; }
    // The colour of a slot (0 for A…), repeating after the fourth.
    static QColor slotColor(int slot);

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 8.0; }

private:
    SavedVersionPill version_;
    int slot_ = 0;
};

// A monitoring switch: check symbol and label on a capsule, at least 70 wide for "Mono", 112 else.
class MonitorPill final : public kit::KitButtonBase {
    Q_OBJECT
public:
    MonitorPill(const QString& label, QWidget* parent = nullptr);
    QString label() const { return label_; }
    void setOn(bool on);
    bool isOn() const { return on_; }
    double minimumWidth() const;
    QString accessibleValue() const override { return on_ ? QStringLiteral("on") : QStringLiteral("off"); }
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    // The focus ring follows the capsule inside it, so the pill takes no room beyond its shape.
    std::optional<double> rectRingRadius() const override { return contentSize().height() / 2.0; }

private:
    QString label_;
    bool on_ = false;
};

class SourceComparisonGroup;

class SourceComparisonRow final : public QWidget {
    Q_OBJECT
public:
    // `model` must outlive the row.
    explicit SourceComparisonRow(SourceComparisonModel& model, QWidget* parent = nullptr);

    static const QString ROW_TIP;
    static const QString GAIN_MATCH_TIP;
    static const QString MONO_TIP;

    // The headphone monitoring control (owned by the row from then on), last in the flow.
    void setHeadphoneControl(QWidget* control);
    QWidget* headphoneControl() const { return headphone_; }

    SourcePill* originalPill() const;
    SourcePill* masteredPill() const;
    SourcePill* referencePill() const;
    QWidget* sourceGroup() const;
    // The versions group; hidden while there are no versions.
    QWidget* versionGroup() const { return versionGroup_; }
    std::vector<VersionPill*> versionPills() const { return versionPills_; }
    MonitorPill* gainMatchPill() const { return gainMatch_; }
    MonitorPill* monoPill() const { return mono_; }
    // Where the selection highlight is drawn now, in the source group's coordinates (empty
    // while nothing is selected), and where it is heading.
    QRectF highlightRect() const;
    QRectF highlightTarget() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void refresh();
    void refreshVersions(const std::vector<SavedVersionPill>& versions);

    SourceComparisonModel& model_;
    kit::StudioWrapLayout* flow_ = nullptr;
    SourceComparisonGroup* sources_ = nullptr;
    QWidget* versionGroup_ = nullptr;
    std::vector<VersionPill*> versionPills_;
    // The versions have been laid out once (the first refresh always lays them out).
    bool versionsPlaced_ = false;
    MonitorPill* gainMatch_ = nullptr;
    MonitorPill* mono_ = nullptr;
    QWidget* headphone_ = nullptr;
};

}  // namespace velmar::ui::main
