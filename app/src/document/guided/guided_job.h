#pragma once
// The Guided workspace: the fine-tune trims around the Smart baseline and the release checks.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include <vector>

#include "document/core/model_core.h"
#include "model/processing/eq_band.h"

namespace velmar::document {

// Tone has a high shelf of its own in the tonal EQ, the band "tone" (10 kHz, on the whole
// stereo signal, whatever scope the other bands work on): +100 % ("Airy") lifts 8-16 kHz by up
// to GUIDED_TONE_SHELF_DB, -100 % ("Soft") lowers it as much. A band of its own, so the shelf
// the Smart EQ recommends (often on the side only) stays as recommended and a trim of 0 is
// exactly the recommendation.
inline constexpr const char* GUIDED_TONE_BAND_ID = "tone";
inline constexpr double GUIDED_TONE_SHELF_HZ = 10000.0;
inline constexpr double GUIDED_TONE_SHELF_DB = 2.0;
inline constexpr double GUIDED_TONE_SHELF_LIMIT_DB = 12.0;  // the band's gain is held to +/- this

// The band list with Tone's shelf at `gainDB` (held to the limit): set when the list has it,
// else added after the last band, with the routing and phase fields of the list's first band; a
// gain of 0 removes it.
std::vector<model::EQBandParam> guidedToneBands(std::vector<model::EQBandParam> bands, double gainDB);
// The gain of Tone's shelf in the list, 0 when it has none (or it is off).
double guidedToneGainDB(const std::vector<model::EQBandParam>& bands);

class GuidedJob : public virtual ModelCore {
public:
    // Tone, Punch and Width: signed trims in -1...1 around the Smart baseline (0 = what Smart
    // Analysis recommended), read from the current settings every time. Tone is its shelf's gain
    // over the baseline's, in GUIDED_TONE_SHELF_DB. Without a baseline the neutral values stand
    // in: no shelf, air and soothe 0, the three attacks 0, width 100 %.
    double guidedToneTrim() const;
    double guidedPunchTrim() const;
    double guidedWidthTrim() const;
    // Each rewrites all the settings of its trim from the baseline (clamped to their ranges) and
    // switches its section on. Tone sets its shelf (the Tone section on) and puts air and
    // smoothness back to the baseline's, so neither cuts the top against the shelf. No checkpoint: the caller takes one before a gesture's first change.
    void setGuidedToneTrim(double trim);
    void setGuidedPunchTrim(double trim);
    void setGuidedWidthTrim(double trim);

    // The rows shown before delivery, in their fixed order, computed afresh from the current
    // analysis, render and settings on every call (model/reports/release_checks.h).
    std::vector<model::ReleaseCheckItem> releaseChecks() const;
};

}  // namespace velmar::document
