#pragma once
// The user's mastering intent: how much processing appetite to apply on top of the measured
// evidence. Constant table, fixed at build time, readable from any thread.
#include <array>
#include <string>
#include <string_view>

namespace velmar::master {

struct IntentPolicy {
    std::string_view id;
    std::string_view label;        // suggestion `intent_label`, "Intent" observation
    std::string_view phrase;       // second half of the "Intent" observation
    double intensity_scale;        // intensity
    double intensity_bias;
    double intensity_min;
    double intensity_max;
    double compression_scale;      // `compression`
    double compression_max;
    double compression_2_scale;    // `compression_2`
    double drive_scale;            // `drive`
    double limiter_push_scale;     // `limiter_push_db`
    double assertive_score_bias;   // style scores of `punchy` and `vintage`
    double loud_master_score_bias; // style score of `loud_master`
    double closed_loop_gain_cap;   // Smart refinement
    double closed_loop_comp_cap;
    double closed_loop_push_cap;
    double closed_loop_max_gr_db;  // Smart refinement and candidate selection
    double tonal_strength_scale;   // tonal plan
};

// The three intents in table order (also the order of the `--intent` choices).
inline constexpr std::array<IntentPolicy, 3> INTENTS = {{
    {"transparent", "Transparent", "preserving dynamics with a lighter processing appetite.",
     0.82, -0.08, 0.18, 0.62, 0.72, 0.48, 0.55, 0.7, 0.0, -0.4, -0.55, 2.5, 0.08, 0.0, 4.5, 0.9},
    {"balanced", "Balanced", "measured, all-purpose mastering appetite.",
     1.0, 0.0, 0.25, 0.82, 1.0, 0.74, 1.0, 1.0, 1.0, 0.0, 0.0, 3.0, 0.12, 0.25, 5.5, 1.0},
    {"competitive", "Competitive", "denser, louder delivery where the source can take it.",
     1.12, 0.08, 0.32, 0.88, 1.15, 0.74, 1.18, 1.12, 1.3, 0.18, 0.35, 3.0, 0.14, 0.4, 6.5, 1.06},
}};

inline constexpr std::string_view DEFAULT_INTENT = "balanced";

// The intent id a text names: surrounding white space stripped, lower-cased, "-" read as "_";
// the aliases dynamic / preserve / natural mean transparent, loud / dense / club competitive,
// default balanced. An empty text (also the stand-in for an absent one) or a text naming no
// intent gives "balanced". The result views a static string.
std::string_view normalize_intent(std::string_view text);

// The table entry of normalize_intent(text).
const IntentPolicy& intent_policy(std::string_view text);

}  // namespace velmar::master
