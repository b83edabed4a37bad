#pragma once
// The Guided workspace: the fine-tune trims around the Smart baseline and the release checks.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include "document/core/model_core.h"

namespace velmar::document {

class GuidedJob : public virtual ModelCore {
public:
    // Tone, Punch and Width: signed trims in -1...1 around the Smart baseline (0 = what Smart
    // Analysis recommended), read from the current settings every time. Without a baseline (or a
    // baseline without an air value) the neutral values stand in: air and soothe 0, the three
    // attacks 0, width 100 %.
    double guidedToneTrim() const;
    double guidedPunchTrim() const;
    double guidedWidthTrim() const;
    // Each rewrites all the settings of its trim from the baseline (clamped to their ranges) and
    // switches its section on. No checkpoint: the caller takes one before a gesture's first change.
    void setGuidedToneTrim(double trim);
    void setGuidedPunchTrim(double trim);
    void setGuidedWidthTrim(double trim);

    // The rows shown before delivery, in their fixed order, computed afresh from the current
    // analysis, render and settings on every call (model/reports/release_checks.h).
    std::vector<model::ReleaseCheckItem> releaseChecks() const;
};

}  // namespace velmar::document
