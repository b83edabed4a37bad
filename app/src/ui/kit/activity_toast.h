#pragma once
// One background activity as the toast strip at the bottom of the main screen shows it: a plain
// value the model builds and replaces whole.
#include <QString>

#include <optional>

namespace velmar::ui::kit {

struct ActivityToast {
    enum class Kind { progress, success, info, warning };
    Kind kind = Kind::info;
    QString title;
    // Second line; not shown when absent or empty.
    std::optional<QString> detail;
    // Fraction done, 0…1; absent means no bar and no percentage.
    std::optional<double> progress;
    // Whether the Cancel chip may be shown (it also needs a cancel action).
    bool showsCancel = false;

    // Field by field; progress compares as numbers (so a NaN progress never equals itself).
    friend bool operator==(const ActivityToast& a, const ActivityToast& b) {
        const bool sameProgress = a.progress.has_value() == b.progress.has_value() &&
                                  (!a.progress || *a.progress == *b.progress);
        return a.kind == b.kind && a.title == b.title && a.detail == b.detail && sameProgress &&
               a.showsCancel == b.showsCancel;
    }
    // Whether the detail line is shown.
    bool showsDetail() const { return detail && !detail->isEmpty(); }
};

// "progress", "success", "info" or "warning".
QString activityToastKindName(ActivityToast::Kind kind);

}  // namespace velmar::ui::kit
