#pragma once
// The focus record for control caps: the decision focus overlaid with the worst evidence of
// the loud sections, so that cleanup and dynamics amounts follow the brightest and densest
// section while tonal scoring keeps the average of all of them.
#include "text/json_text.h"

namespace velmar::master {

// Returns `focus` unchanged when it is not an object or fewer than two sections are usable
// (objects whose `spectral_balance` is an object). Otherwise a shallow copy of `focus` in which
//  - `spectral_balance` `high_mid`, `presence`, `air` are the maximum over the sections that
//    carry the band,
//  - `band_dynamics` (only when a usable section carries a `band_dynamics` object) has the
//    same three bands as the maximum over the sections' present values,
//  - `low_end_variation_db` and `onset_rate` are the section maximum, `crest_factor_db` the
//    minimum and `lufs` the maximum over finite values, each only when a section has one.
// Keys keep their position in `focus`; keys it lacks are appended. The maximum keeps the
// winning value's JSON type (int or float); the first of equal values wins. Never changes
// its arguments; any thread.
text::Json aggregate_focus_for_controls(const text::Json& focus, const text::Json& sections);

}  // namespace velmar::master
