#include "advice/control_defaults.h"

#include <algorithm>
#include <string>

#include "core/engine_error.h"
#include "text/decimal_rounding.h"
#include "analysis/evidence_ramps.h"
#include "advice/presets.h"
#include "analysis/record_fields.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr double DEFAULT_SAMPLE_PEAK_DB = -6.0;

double r2(double v) { return text::round_decimals(v, 2); }
double r1(double v) { return text::round_decimals(v, 1); }
double r0(double v) { return text::round_decimals(v, 0); }

// The evidence of one focus record, each 0..1 unless noted.
struct Evidence {
    BandLevels bands;
    DerivedLevels levels;
    double lufs = 0.0;
    double crest = 0.0;
    double correlation = 0.0;

    double already_loud = 0.0;
    double very_dynamic = 0.0;
    double moderate_dynamic = 0.0;
    double flat_dynamic = 0.0;
    double low_mid_masking = 0.0;
    double bright_top = 0.0;
    double dark_top = 0.0;
    double thin_low = 0.0;
    double heavy_low = 0.0;
    double narrow = 0.0;
    double phasey = 0.0;
    double dense_dynamics = 0.0;
    double wide_dynamics = 0.0;
    double busy_transients = 0.0;
    double sparse_transients = 0.0;

    // Intermittency of the bands, from the short-term crest per band.
    double spiky_sub = 0.0;
    double spiky_low = 0.0;
    double spiky_low_mid = 0.0;
    double spiky_mid = 0.0;
    double spiky_high_mid = 0.0;
    double spiky_presence = 0.0;
    double spiky_air = 0.0;
    double presence_spiky = 0.0;
    double high_mid_spiky = 0.0;
    double low_mid_spiky = 0.0;
    double mid_spiky = 0.0;
    double low_spiky = 0.0;
    double top_spiky = 0.0;
};

Evidence gather_evidence(const text::Json& record) {
    Evidence e;
    const FocusMeasures measures = required_focus_measures(record);
    e.bands = measures.bands;
    e.levels = measures.levels;
    e.lufs = measures.lufs;
    e.crest = measures.crest_factor_db;
    e.correlation = measures.correlation;

    const DerivedLevels& d = e.levels;
    e.already_loud = above(e.lufs, -10.5, 4.0);
    e.very_dynamic = above(e.crest, 11.5, 8.0);
    e.moderate_dynamic = above(e.crest, 8.5, 7.0);
    e.flat_dynamic = below(e.crest, 7.2, 4.0);
    e.low_mid_masking = above(d.mud, 1.2, 5.0);
    e.bright_top = above(d.treble, 2.0, 5.0);
    e.dark_top = below(d.treble, -2.0, 5.0);
    e.thin_low = below(d.bass, -2.0, 5.0);
    e.heavy_low = above(d.bass, 2.0, 5.0);
    e.narrow = above(e.correlation, 0.84, 0.16);
    e.phasey = below(e.correlation, 0.24, 0.32);
    if (const auto range = text::optional_number_field(record, "loudness_range")) {
        e.dense_dynamics = below(*range, 4.0, 4.0);
        e.wide_dynamics = above(*range, 8.0, 6.0);
    }
    if (const auto onsets = text::optional_number_field(record, "onset_rate")) {
        e.busy_transients = above(*onsets, 2.0, 2.0);
        e.sparse_transients = below(*onsets, 0.8, 0.8);
    }

    const BandIntermittency spiky = band_intermittencies(record);
    e.spiky_sub = spiky.bands.sub;
    e.spiky_low = spiky.bands.low;
    e.spiky_low_mid = spiky.bands.low_mid;
    e.spiky_mid = spiky.bands.mid;
    e.spiky_high_mid = spiky.bands.high_mid;
    e.spiky_presence = spiky.bands.presence;
    e.spiky_air = spiky.bands.air;
    e.presence_spiky = spiky.top;
    e.high_mid_spiky = e.spiky_high_mid;
    e.low_mid_spiky = e.spiky_low_mid;
    e.mid_spiky = e.spiky_mid;
    e.low_spiky = spiky.low_end;
    e.top_spiky = std::max(e.high_mid_spiky, e.presence_spiky);
    return e;
}

// Mono-bass crossover in Hz before rounding (0 = off).
double bass_mono_hz(const text::Json& record, const Evidence& e, std::string_view preset) {
    const double low_corr = low_band_correlation(record).value_or(e.correlation);
    const double phase_risk = 0.78 * below(low_corr, 0.3, 0.45) + 0.22 * below(e.correlation, 0.18, 0.3);
    const double low_density =
        std::max(above(e.bands.sub, 2.6, 5.4), 0.65 * above(e.bands.low, 2.8, 5.2));

    double hz = 0.0;
    if (phase_risk < 0.16) {
        hz = low_density < 0.24 ? 0.0 : 58.0 + 22.0 * low_density;
    } else {
        hz = 64.0 + 28.0 * low_density + 34.0 * phase_risk;
    }
    if (low_corr < 0.06 && low_density > 0.28) {
        hz = std::max(hz, 104.0);
    } else if (low_corr < 0.18 && low_density > 0.45) {
        hz = std::max(hz, 94.0);
    } else if ((preset == "edm_club" || preset == "bass_boost") && low_density > 0.34) {
        hz = std::max(hz, 72.0);
    }
    if ((preset == "acoustic" || preset == "podcast") && low_corr > 0.55 && e.bands.sub < 2.0) {
        hz = 0.0;
    }
    return clamp_range(hz, 0.0, 125.0);
}

text::Json string_list(const std::array<std::string_view, 6>& items) {
    text::Json list = text::Json::array();
    for (std::string_view item : items) {
        list.push_back(std::string(item));
    }
    return list;
}

}  // namespace

text::Json recommended_control_defaults(const text::Json& record, std::string_view preset_id) {
    const Preset& p = preset_or_universal(preset_id);
    const std::string_view preset = p.id;
    const Evidence e = gather_evidence(record);
    const BandLevels& b = e.bands;
    const DerivedLevels& d = e.levels;
    const double crest = e.crest;

    // Compression.
    const double compression =
        clamp_range(0.18 + 0.3 * e.very_dynamic + 0.12 * e.moderate_dynamic + 0.1 * e.low_mid_masking +
                        0.22 * (p.compression - 0.36) + 0.1 * e.wide_dynamics - 0.24 * e.already_loud -
                        0.16 * e.flat_dynamic - 0.14 * e.dense_dynamics,
                    0.0, 0.74);
    const bool punchy_mode =
        (crest > 12.0 && e.lufs < -10.0 && (d.bass > -1.0 || d.vocal_focus > 0.5)) ||
        (preset == "punchy" && crest > 9.5 && e.already_loud < 0.35) ||
        (e.busy_transients > 0.6 && e.already_loud < 0.4 && crest > 9.0);
    const std::string comp_mode = punchy_mode ? "punchy" : "glue";
    const double serial_need = std::max(0.0, compression - 0.24) *
                               (0.34 + 0.42 * e.very_dynamic + 0.22 * e.wide_dynamics + 0.14 * e.busy_transients) *
                               (1.0 - 0.68 * e.already_loud);
    const double compression_2 =
        punchy_mode && serial_need >= 0.045 ? clamp_range(serial_need, 0.05, 0.28) : 0.0;

    // Colour, cleanup and width.
    double drive = 0.055 + 0.1 * e.thin_low + 0.08 * e.dark_top + 0.06 * below(crest, 9.0, 5.0) +
                   0.35 * (p.drive - 0.1) - 0.1 * e.already_loud - 0.08 * e.bright_top;
    if (preset == "vintage" || preset == "lofi") {
        drive += 0.04;
    }
    drive = clamp_range(drive, 0.0, 0.34);
    const double soothe =
        clamp_range(0.04 + 0.18 * e.bright_top + 0.12 * above(b.high_mid, 2.0, 5.0) + 0.08 * e.already_loud +
                        0.16 * e.high_mid_spiky + 0.25 * (p.soothe - 0.1) - 0.08 * e.dark_top,
                    0.0, 0.46);
    const double de_mud =
        clamp_range(0.03 + 0.22 * e.low_mid_masking + 0.12 * e.heavy_low + 0.06 * above(b.low_mid, 2.0, 5.0) +
                        0.2 * (p.de_mud - 0.1) - 0.08 * above(d.brightness, 2.5, 5.0) - 0.06 * e.low_mid_spiky,
                    0.0, 0.42);
    const double de_ess =
        clamp_range(0.02 + 0.18 * e.bright_top + 0.12 * above(b.presence, 2.5, 5.0) + 0.07 * e.already_loud +
                        0.16 * e.presence_spiky + 0.2 * (p.de_ess - 0.08) - 0.1 * e.dark_top,
                    0.0, 0.42);
    const double width_pct =
        clamp_range(100.0 + 15.0 * e.narrow - 13.0 * e.phasey + 4.0 * below(b.air, -2.0, 5.0) -
                        4.0 * above(b.air, 3.5, 5.0) + 0.18 * (p.width_pct - 100.0),
                    82.0, 124.0);

    // Mono bass.
    const double bass_mono = bass_mono_hz(record, e, preset);

    // Six-band dynamic EQ.
    const std::array<double, 6> dyneq = {
        clamp_range(0.05 + 0.3 * e.heavy_low - 0.06 * e.already_loud, 0.0, 0.6),
        clamp_range(0.04 + 0.28 * e.low_mid_masking + 0.06 * e.heavy_low + 0.18 * e.low_mid_spiky, 0.0, 0.6),
        clamp_range(0.03 + 0.16 * e.mid_spiky + 0.08 * above(b.mid, 1.5, 4.0), 0.0, 0.5),
        clamp_range(0.03 + 0.2 * e.bright_top + 0.1 * above(b.high_mid, 2.0, 5.0) + 0.22 * e.high_mid_spiky,
                    0.0, 0.5),
        clamp_range(0.02 + 0.1 * e.bright_top + 0.14 * e.spiky_presence, 0.0, 0.5),
        clamp_range(0.02 + 0.18 * e.bright_top + 0.08 * e.already_loud + 0.2 * e.presence_spiky, 0.0, 0.5),
    };
    text::Json sensitivity = text::Json::array();
    text::Json range_db = text::Json::array();
    for (double amount : dyneq) {
        sensitivity.push_back(r2(clamp_range(0.42 + 0.48 * amount + 0.06 * e.already_loud, 0.35, 0.78)));
        range_db.push_back(r1(clamp_range(1.6 + 4.0 * amount, 1.5, 4.0)));
    }
    const std::array<std::string_view, 6> response = {
        e.very_dynamic > 0.25 ? "smooth" : "balanced",
        e.low_mid_spiky > 0.4 ? "fast" : (e.heavy_low > 0.45 ? "smooth" : "balanced"),
        e.mid_spiky > 0.35 ? "fast" : "balanced",
        (e.bright_top > 0.28 || e.already_loud > 0.55 || e.high_mid_spiky > 0.3) ? "fast" : "balanced",
        e.spiky_presence > 0.3 ? "fast" : "balanced",
        (e.bright_top > 0.18 || e.presence_spiky > 0.3) ? "fast" : "balanced",
    };
    const text::Json q = {
        r2(0.7 + 2.2 * e.low_spiky),     r2(0.7 + 3.0 * e.low_mid_spiky),  r2(0.7 + 2.6 * e.mid_spiky),
        r2(0.7 + 3.0 * e.high_mid_spiky), r2(0.7 + 2.4 * e.spiky_presence), r2(0.7 + 2.2 * e.presence_spiky),
    };
    const std::array<std::string_view, 6> types = {
        e.low_spiky > 0.45 ? "bell" : "low_shelf", "bell", "bell", "bell", "bell",
        e.presence_spiky > 0.45 ? "bell" : "high_shelf",
    };
    text::Json freqs = text::Json::array();
    for (double hz : DYNEQ_FREQS_HZ) {
        freqs.push_back(hz);
    }

    // Transient impact per band.
    const double impact_mid_spiky = std::max(e.low_mid_spiky, e.mid_spiky);
    const double attack_base = 0.45 * p.impact_attack + 0.12 * e.very_dynamic - 0.1 * e.already_loud;
    const double sustain_base = 0.5 * p.impact_sustain - 0.04 * e.very_dynamic;
    const auto impact = [](double v) { return r2(clamp_range(v, -0.45, 0.45)); };
    const double low_attack =
        attack_base + 0.18 * e.low_spiky + 0.07 * e.busy_transients - 0.05 * e.flat_dynamic;
    const double mid_attack =
        attack_base + 0.14 * impact_mid_spiky + 0.06 * e.busy_transients - 0.04 * e.low_mid_masking;
    const double high_attack =
        attack_base + 0.12 * e.top_spiky + 0.05 * e.busy_transients - 0.1 * e.bright_top;
    const double low_sustain = sustain_base + 0.12 * e.thin_low - 0.15 * e.heavy_low - 0.1 * e.low_spiky +
                               0.05 * e.sparse_transients;
    const double mid_sustain =
        sustain_base + 0.07 * e.sparse_transients - 0.1 * e.low_mid_masking + 0.04 * e.flat_dynamic;
    const double high_sustain = sustain_base + 0.1 * e.dark_top - 0.12 * e.bright_top - 0.08 * e.top_spiky;

    // Characters.
    std::string_view drive_character = p.drive_character;
    if (e.very_dynamic > 0.5 && e.already_loud < 0.35) {
        drive_character = "transformer";
    } else if (e.already_loud > 0.5 && e.bright_top > 0.3) {
        drive_character = "tube";
    }
    std::string_view soothe_mode = "balanced";
    if (soothe >= 0.3 && (e.bright_top > 0.42 || e.already_loud > 0.62)) {
        soothe_mode = "deep";
    } else if (e.very_dynamic > 0.42 || soothe < 0.12) {
        soothe_mode = "gentle";
    }

    // Cleanup and limiter character.
    double sub_rumble =
        clamp_range(0.3 * above(b.sub, 2.2, 5.0) + 0.16 * e.phasey + 0.08 * e.heavy_low - 0.1 * e.thin_low, 0.0, 0.5);
    if (b.sub < 1.2 && e.correlation > 0.55) {
        sub_rumble = 0.0;
    }
    const double sample_peak = text::optional_number_field(record, "sample_peak_db").value_or(DEFAULT_SAMPLE_PEAK_DB);
    const double true_peak = text::optional_number_field(record, "true_peak_db").value_or(sample_peak);
    const double overshoot = std::max(0.0, true_peak - sample_peak);
    double click_pop = clamp_range(0.12 * above(true_peak, -0.45, 0.9) + 0.14 * above(overshoot, 0.3, 0.7) +
                                       0.06 * above(crest, 15.0, 7.0),
                                   0.0, 0.24);
    if (click_pop < 0.07) {
        click_pop = 0.0;
    }
    double harshness =
        clamp_range(0.04 + 0.22 * e.bright_top + 0.18 * above(b.high_mid, 2.0, 5.0) + 0.06 * e.already_loud +
                        0.14 * e.top_spiky - 0.1 * e.dark_top,
                    0.0, 0.4);
    if (harshness < 0.08) {
        harshness = 0.0;
    }
    std::string_view limiter_release_style = "clean";
    if (punchy_mode && crest >= 9.0 && e.already_loud < 0.55) {
        limiter_release_style = "punchy";
    } else if (crest < 7.5 || e.already_loud > 0.55) {
        limiter_release_style = "smooth";
    }

    // Bass control.
    const auto low_end_variation = text::optional_number_field(record, "low_end_variation_db");
    const double low_uneven = low_end_variation ? above(*low_end_variation, 1.5, 5.0) : e.low_spiky;
    double bass_control_amount =
        clamp_range(low_uneven * (0.34 + 0.2 * e.heavy_low) - 0.05 * e.already_loud, 0.0, 0.7);
    if (bass_control_amount < 0.05) {
        bass_control_amount = 0.0;
    }
    const double bass_control_max_reduction_db =
        bass_control_amount == 0.0 ? 3.0 : clamp_range(1.4 + 5.0 * bass_control_amount, 1.5, 5.0);
    std::string_view bass_control_response = "natural";
    if (bass_control_amount > 0.0 && low_uneven > 0.62 && crest >= 9.0) {
        bass_control_response = "tight";
    } else if (bass_control_amount > 0.0 && low_uneven < 0.28) {
        bass_control_response = "smooth";
    }
    double bass_control_freq = 120.0;
    if (b.sub > d.bass + 1.5) {
        bass_control_freq = 100.0;
    } else if (b.low_mid > 2.0) {
        bass_control_freq = 150.0;
    }

    // Analog depth.
    double analog_depth = clamp_range(0.08 + 0.1 * e.very_dynamic + 0.05 * e.low_mid_masking + 0.04 * e.dark_top -
                                          0.07 * e.already_loud,
                                      0.0, 0.24);
    if (analog_depth < 0.05) {
        analog_depth = 0.0;
    }
    const double analog_weight = clamp_range(0.5 + 0.15 * e.thin_low - 0.16 * e.heavy_low + 0.05 * e.dark_top, 0.28, 0.72);
    const double analog_dimension = clamp_range(0.32 + 0.1 * e.narrow - 0.24 * e.phasey, 0.12, 0.48);
    const double analog_motion =
        clamp_range(0.38 + 0.2 * e.very_dynamic - 0.16 * e.already_loud + 0.06 * e.busy_transients, 0.2, 0.66);
    std::string_view analog_era = "console";
    if (e.already_loud > 0.6 || e.bright_top > 0.65) {
        analog_era = "modern";
    } else if (e.very_dynamic > 0.55 && e.dark_top > 0.2) {
        analog_era = "tape";
    } else if ((preset == "vintage" || preset == "lofi") && e.already_loud < 0.45) {
        analog_era = "vintage";
    }

    text::Json out = text::Json::object();
    out["compression"] = r2(compression);
    out["comp_mode"] = comp_mode;
    out["compression_2"] = r2(compression_2);
    out["comp_mode_2"] = "glue";
    out["bass_control_amount"] = r2(bass_control_amount);
    out["bass_control_freq"] = r0(bass_control_freq);
    out["bass_control_max_reduction_db"] = r1(bass_control_max_reduction_db);
    out["bass_control_response"] = std::string(bass_control_response);
    out["drive"] = r2(drive);
    out["drive_character"] = std::string(drive_character);
    out["analog_depth"] = r2(analog_depth);
    out["analog_weight"] = r2(analog_weight);
    out["analog_dimension"] = r2(analog_dimension);
    out["analog_motion"] = r2(analog_motion);
    out["analog_era"] = std::string(analog_era);
    out["analog_drive_2x"] = false;
    out["soothe"] = r2(soothe);
    out["soothe_mode"] = std::string(soothe_mode);
    out["de_mud"] = r2(de_mud);
    out["de_ess"] = r2(de_ess);
    out["dc_remove"] = true;
    out["sub_rumble"] = r2(sub_rumble);
    out["click_pop"] = r2(click_pop);
    out["harshness"] = r2(harshness);
    out["limiter_release_style"] = std::string(limiter_release_style);
    out["true_peak_safety_lock"] = true;
    out["width_pct"] = r0(width_pct);
    out["bass_mono"] = r0(bass_mono);
    out["dyneq_low"] = r2(dyneq[0]);
    out["dyneq_low_mid"] = r2(dyneq[1]);
    out["dyneq_mid"] = r2(dyneq[2]);
    out["dyneq_presence"] = r2(dyneq[3]);
    out["dyneq_high_mid"] = r2(dyneq[4]);
    out["dyneq_high"] = r2(dyneq[5]);
    out["dyneq_sensitivity"] = std::move(sensitivity);
    out["dyneq_range_db"] = std::move(range_db);
    out["dyneq_response"] = string_list(response);
    out["dyneq_q"] = q;
    out["dyneq_type"] = string_list(types);
    out["dyneq_freq"] = std::move(freqs);
    out["dyneq_mode"] = string_list({"dynamic", "dynamic", "dynamic", "dynamic", "dynamic", "dynamic"});
    out["impact_low_attack"] = impact(low_attack);
    out["impact_low_sustain"] = impact(low_sustain);
    out["impact_mid_attack"] = impact(mid_attack);
    out["impact_mid_sustain"] = impact(mid_sustain);
    out["impact_high_attack"] = impact(high_attack);
    out["impact_high_sustain"] = impact(high_sustain);
    return out;
}

}  // namespace velmar::master
