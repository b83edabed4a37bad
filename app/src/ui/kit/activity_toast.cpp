#include "ui/kit/activity_toast.h"

namespace velmar::ui::kit {

QString activityToastKindName(ActivityToast::Kind kind) {
    switch (kind) {
        case ActivityToast::Kind::progress: return QStringLiteral("progress");
        case ActivityToast::Kind::success: return QStringLiteral("success");
        case ActivityToast::Kind::info: return QStringLiteral("info");
        case ActivityToast::Kind::warning: return QStringLiteral("warning");
    }
    return {};
}

}  // namespace velmar::ui::kit
