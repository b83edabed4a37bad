#pragma once
// The arithmetic of the repair minimap, apart from any widget: the reduced peak envelope, and how
// a press and drag over the whole-track overview pan, resize or move the visible window (fractions
// of the track). Pure values; main thread or any other.
#include <optional>
#include <vector>

namespace velmar::ui::viz {

struct RepairMinimapRules {
    // At most n values, each the largest of its bucket (never below 0); short input unchanged.
    static std::vector<float> downsample(const std::vector<float>& peaks, int n);
    // The envelope is drawn from at most this many values.
    static constexpr int ENVELOPE_VALUES = 260;
    // Within this many points of a window edge a press grabs the edge.
    static constexpr double GRAB_PT = 11.0;
    // The window is drawn at least this wide.
    static constexpr double MIN_WINDOW_PT = 6.0;
};

// One press on the minimap: what it does and the window it writes.
class RepairMinimapDrag {
public:
    enum class Mode { none, pan, resizeLeft, resizeRight };
    struct Window {
        double start = 0.0;
        double end = 1.0;
        friend bool operator==(const Window&, const Window&) = default;
    };

    Mode mode() const { return mode_; }
    // A press at fraction a of a width-point minimap over window; returns the window to write when
    // the press itself moves it (a jump), none otherwise.
    std::optional<Window> begin(double a, double width, Window window);
    // The pointer at fraction x: the window to write, none before a press.
    std::optional<Window> apply(double x, double minSpan) const;
    void end();

private:
    struct Anchor {
        double start = 0.0;
        double end = 0.0;
        double pressFrac = 0.0;
    };
    Mode mode_ = Mode::none;
    std::optional<Anchor> anchor_;
};

}  // namespace velmar::ui::viz
