#pragma once
// The arithmetic of the repair region overlay, apart from any widget: which drag a press starts,
// how seconds map onto the overlay's width and back, how a drag moves or resizes the live copy of
// the region and what a release commits. Pure values; main thread or any other.
#include <QString>

#include <functional>
#include <optional>

namespace velmar::ui::viz {

namespace RepairRegionInteraction {

enum class Mode { none, create, move, resizeLeft, resizeRight };

// The drag a press at x starts, for a region whose edges lie at lower and upper (points, either
// order). Outside the region an edge reaches 16 points, the lower edge tested first; inside, the
// edge zones are a quarter of the width (at most 16 points), so a narrow region's middle moves it.
Mode mode(double at, double lower, double upper);

// The case's own name, as the diagnostics log writes it.
const char* name(Mode mode);

}  // namespace RepairRegionInteraction

// The region's time axis over the overlay: the visible window viewStart…viewEnd (seconds), or the
// whole track when the window is empty or reversed.
struct RepairRegionAxis {
    double duration = 0.0;
    double viewStart = 0.0;
    double viewEnd = 0.0;

    // x of a time within width points; times outside the window sit at the edges.
    double xPos(double seconds, double width) const;
    // The time under x, clamped to the track.
    double timeAt(double x, double width) const;
    // The shortest region a drag commits: 0.05 s, or a thousandth of a long track.
    double minimumLength() const;
};

// One press of the overlay from its start to its release: the live region it shows meanwhile and
// the region it commits. The bound region is read at the press and written only at the release.
class RepairRegionDrag {
public:
    struct Region {
        std::optional<double> start;
        std::optional<double> end;
        friend bool operator==(const Region&, const Region&) = default;
    };
    // What a release does: a click seeks (no region written), a drag commits a region.
    struct Release {
        std::optional<double> seekTo;
        std::optional<Region> commit;
    };

    RepairRegionInteraction::Mode mode() const { return mode_; }
    bool active() const { return mode_ != RepairRegionInteraction::Mode::none; }
    const Region& live() const { return live_; }

    // The bound region changed; followed only between drags.
    void follow(const Region& bound);
    // A press at x; false (nothing starts) when the track or the width is empty.
    bool begin(double x, double width, const RepairRegionAxis& axis, const Region& bound);
    // The pointer at x during the drag.
    void apply(double x, double width, const RepairRegionAxis& axis);
    // The release at x, moved points from the press; bound is the host's region at this moment.
    Release end(double x, double moved, double width, const RepairRegionAxis& axis, const Region& bound);

private:
    struct Anchor {
        double start = 0.0;
        double end = 0.0;
        double pressTime = 0.0;
    };
    RepairRegionInteraction::Mode mode_ = RepairRegionInteraction::Mode::none;
    std::optional<Anchor> anchor_;
    Region live_;
};

// The developer log of the overlay's drags: on when VELMAR_REPAIRLOG is present (any value),
// read once. The message is built only when the log is on.
struct RepairRegionLog {
    static bool enabled();
    // Whether an environment value turns the log on: any value, the empty one and "0" included;
    // only a missing variable (nullptr) leaves it off.
    static bool enabledBy(const char* value);
    static void write(const std::function<QString()>& message);
    // The log's texts; times in whole milliseconds (−1 when missing), positions in whole points.
    static QString beginLine(RepairRegionInteraction::Mode mode, double x, const RepairRegionDrag::Region& bound);
    static QString endLine(RepairRegionInteraction::Mode mode, double moved, const RepairRegionDrag::Region& live);
};

}  // namespace velmar::ui::viz
