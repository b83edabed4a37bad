#pragma once
// The Guided workspace: the fine-tune trims around the Smart baseline and the release checks.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include <cstddef>
#include <vector>

#include "document/core/model_core.h"
#include "model/processing/eq_band.h"

namespace velmar::document {

// Tone moves the tonal EQ's 10 kHz high shelf (the band of kind "hs", else the list's first high
// shelf) by up to GUIDED_TONE_SHELF_DB from the recommendation, on the whole stereo signal:
// +100 % ("Airy") lifts 8-16 kHz, -100 % ("Soft") lowers it. A recommended shelf on the mid or
// the side only becomes stereo while Tone moves it, starting from its gain on the side of the
// move (its lift for Airy, its cut for Soft, else 0 dB), so no channel's top moves against the
// label. The list keeps its bands (the live EQ and the saved versions hold eight): a list
// without a high shelf gets the default one only while it has room. At 0 the shelf is the
// recommended one exactly.
inline constexpr double GUIDED_TONE_SHELF_DB = 2.0;
inline constexpr double GUIDED_TONE_SHELF_LIMIT_DB = 12.0;  // the shelf's gain is held to +/- this
inline constexpr std::size_t GUIDED_TONE_MAX_BANDS = 8;

// The band list with Tone's trim `trim` (-1...1) applied to its high shelf over `recommended`
// (the baseline's band list; the neutral default list without a baseline).
std::vector<model::EQBandParam> guidedToneBands(std::vector<model::EQBandParam> bands,
                                                const std::vector<model::EQBandParam>& recommended, double trim);
// The trim a band list reads as over `recommended`, held to -1...1 (guidedToneBands read back).
double guidedToneTrimOf(const std::vector<model::EQBandParam>& bands, const std::vector<model::EQBandParam>& recommended);

class GuidedJob : public virtual ModelCore {
public:
    // Tone, Punch and Width: signed trims in -1...1 around the Smart baseline (0 = what Smart
    // Analysis recommended), read from the current settings every time. Tone is the high shelf's
    // gain over the baseline's, in GUIDED_TONE_SHELF_DB. Without a baseline the neutral values
    // stand in: a flat shelf, air and soothe 0, the three attacks 0, width 100 %.
    double guidedToneTrim() const;
    double guidedPunchTrim() const;
    double guidedWidthTrim() const;
    // Each rewrites all the settings of its trim from the baseline (clamped to their ranges) and
    // switches its section on. Tone sets the shelf (the Tone section on) and puts air and
    // smoothness back to the baseline's, so neither cuts the top against the shelf. No checkpoint: the caller takes one before a gesture's first change.
    void setGuidedToneTrim(double trim);
    void setGuidedPunchTrim(double trim);
    void setGuidedWidthTrim(double trim);

    // The rows shown before delivery, in their fixed order, computed afresh from the current
    // analysis, render and settings on every call (model/reports/release_checks.h).
    std::vector<model::ReleaseCheckItem> releaseChecks() const;
};

}  // namespace velmar::document
