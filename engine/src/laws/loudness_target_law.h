#pragma once
// How the loudness stage brings a limited master onto its target: the makeup it starts from and
// its limits, when a shortfall is corrected and how far, when a correction is no longer worth a
// run, and when a master standing above the target is lowered onto it. The render's loudness
// stage decides by these rules; the live chain's loudness probe replays them over the live
// chain's output, so that the live master plays at the level the export delivers.
#include <algorithm>
#include <cmath>
#include <optional>

namespace velmar::laws {

// The makeup gain's limits.
inline constexpr double LOUDNESS_MAKEUP_MIN_DB = -12.0;
inline constexpr double LOUDNESS_MAKEUP_MAX_DB = 18.0;
// The most of a lowering input gain the makeup's cap gives back toward the target (the app's
// input gain range).
inline constexpr double LOUDNESS_INPUT_TRIM_GIVEN_BACK_MAX_DB = -24.0;

// A limited master short of its target by more than this has its makeup corrected and the
// limiter run again, at most TARGET_CORRECTIONS times.
inline constexpr double TARGET_TOLERANCE_LU = 0.3;
inline constexpr int TARGET_CORRECTIONS = 4;
// Once a correction is under way, the next one is due beyond this miss; a master standing more
// than this above its target is lowered onto it.
inline constexpr double TARGET_AIM_LU = 0.1;
// Corrections past this many are made only while the miss exceeds the tolerance.
inline constexpr int TARGET_AIMED_CORRECTIONS = 2;

// A correction that would buy less loudness than this per dB of gain (judged by the one before
// it) means the limiter already holds the ceiling: more gain would only be limited away.
inline constexpr double LOUDNESS_STAGE_LEAST_SLOPE = 0.25;
// While the master is still short by more than the tolerance, corrections go on down to this
// slope: a loud target on dense music is reached by a harder push on the limiter.
inline constexpr double LOUDNESS_STAGE_LEAST_SHORT_SLOPE = 0.1;
// Steps smaller than this are not worth another limiter run.
inline constexpr double LOUDNESS_STAGE_LEAST_STEP_DB = 0.01;

// The makeup's cap toward the target: counted from the source's own level, so an input gain
// that trimmed the song for headroom is given back before the cap starts, and the trim alone
// never puts a target out of reach.
inline double target_makeup_cap_db(double input_gain_db) {
    return LOUDNESS_MAKEUP_MAX_DB - std::clamp(input_gain_db, LOUDNESS_INPUT_TRIM_GIVEN_BACK_MAX_DB, 0.0);
}

// The first makeup: target - measured, held to the floor and `cap` (a silent measurement, -inf,
// gives the cap).
inline double first_makeup_db(double target_lufs, double measured_lufs, double cap_db) {
    return std::clamp(target_lufs - measured_lufs, LOUDNESS_MAKEUP_MIN_DB, cap_db);
}

// Whether the first limited run calls for corrections: it falls short by more than the tolerance.
inline bool calls_for_correction(double target_lufs, double loudness_lufs) {
    return std::isfinite(loudness_lufs) && target_lufs - loudness_lufs > TARGET_TOLERANCE_LU;
}

// Whether the corrections stop before correction number `correction` (from 0) with `miss` LU
// still short: within the aim, or past the aimed corrections and within the tolerance.
inline bool correction_reached(int correction, double miss_lu) {
    return miss_lu <= TARGET_AIM_LU || (correction >= TARGET_AIMED_CORRECTIONS && miss_lu <= TARGET_TOLERANCE_LU);
}

// The least loudness a dB of the next correction must still buy, judged by the one before it.
inline double least_correction_slope(double miss_lu) {
    return miss_lu > TARGET_TOLERANCE_LU ? LOUDNESS_STAGE_LEAST_SHORT_SLOPE : LOUDNESS_STAGE_LEAST_SLOPE;
}

// A step held so that the makeup stays within `cap`.
inline double capped_step_db(double makeup_db, double step_db, double cap_db) {
    return std::min(makeup_db + step_db, cap_db) - makeup_db;
}

// Whether a step is too small to be worth a limiter run.
inline bool step_too_small(double step_db) { return step_db < LOUDNESS_STAGE_LEAST_STEP_DB; }

// A master above its target got there by the limiter push (or a source so loud that the makeup
// stopped at its floor): the push is there to drive the limiter harder, not to miss the target,
// so a master standing more than the aim above it is lowered onto it.
inline bool lowered_onto_target(double target_lufs, double loudness_lufs) {
    return std::isfinite(loudness_lufs) && loudness_lufs - target_lufs > TARGET_AIM_LU;
}

// A limited master whose true-peak reading stands this far above the ceiling is limited again
// with the ceiling lowered by the excess; one whose reading falls this far short of a lowered
// ceiling has it raised again (never above the plan's). Less is left to the trim after the chain.
inline constexpr double LIMITER_CEILING_EXCESS_DB = 0.02;

// The ceiling the next limiter run is held to, from the run at `run_ceiling_db` whose reading was
// `reading_db` against the plan's `ceiling_db`; none when the run is kept as it is.
inline std::optional<double> limiter_ceiling_moved_db(double ceiling_db, double run_ceiling_db, double reading_db,
                                                     bool limiting) {
    const double excess = reading_db - ceiling_db;
    if (excess > LIMITER_CEILING_EXCESS_DB) return run_ceiling_db - excess;
    const double room = ceiling_db - run_ceiling_db;
    if (limiting && room > 0.0 && -excess > LIMITER_CEILING_EXCESS_DB) return run_ceiling_db + std::min(room, -excess);
    return std::nullopt;
}

// The true-peak trim after the chain: a master whose reading stands above the ceiling is lowered
// by the excess as a whole (never raised).
inline double ceiling_trim_db(double ceiling_db, double reading_db) { return std::min(0.0, ceiling_db - reading_db); }

// Once a correction is due, the loudness counted is the one the master will have: the limited
// loudness less the true-peak trim still to come, which grows with the limiting.
inline double loudness_after_ceiling_trim(double loudness_lufs, double ceiling_db, double reading_db) {
    if (!std::isfinite(loudness_lufs)) return loudness_lufs;
    return loudness_lufs + ceiling_trim_db(ceiling_db, reading_db);
}

}  // namespace velmar::laws
