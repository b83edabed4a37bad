#pragma once
// Stem sets: 2 to 12 submixes of one song loaded from a JSON list, checked (one sample rate,
// equal lengths, timing offsets against the first stem, duplicated audio) and summed at unity
// gain after each stem's own gain, with the bus trimmed only when the sum would peak above
// the headroom. The reports say what was adjusted and what looks suspicious; the stem-sum
// command prints them and the master render turns them into plan notes.
//
// Memory: every stem is held whole as two channels of 64-bit floats, padded to the longest.
// sum_stems scales each stem in place (its loaded audio becomes its scaled audio), so a set
// costs one buffer per stem plus the sum.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr std::size_t MAX_STEMS = 12;

// One loaded stem. The render chain may complete it with the stem's own processing settings.
struct Stem {
    std::string name;     // the stem entry's `name`, or the file name without folder and extension
    std::string path;     // the stem entry's `path` as given
    double gain_db = 0.0; // the stem entry's `gain_db` (finite), 0.0 when absent
    // Two channels, padded with silence to the longest stem. Emptied by sum_stems, which
    // turns this buffer into `scaled`.
    AudioBuffer audio;
    std::size_t index = 0;  // position in the stem list, from 0
    // Set by sum_stems: the loaded audio times the stem's gain times the bus trim.
    AudioBuffer scaled;
    // Set by sum_stems: largest absolute sample of the loaded audio (before any gain).
    double loaded_peak = 0.0;
};

struct LoadedStems {
    std::vector<Stem> stems;
    int sample_rate = 0;
    // Keys in order: count, sample_rate, duration_sec, names, padded, alignment, duplicates.
    text::Json report;
};

struct SummedStems {
    AudioBuffer audio;  // two channels, the length of the stems
    double summed_peak = 0.0;  // largest absolute sample of the sum before the bus trim
    // Keys in order: stems, band_contributions, summed_peak_db, headroom_trim_db.
    text::Json report;
};

// The `--stems` text as a JSON list: the JSON reader's failure for malformed text, ValueError
// when the document is not a list.
text::Json parse_stem_specs(std::string_view stems_json);

// Loads the stems of `specs` (a JSON list of objects with `path`, optional `name` and
// `gain_db`; other fields are left to the render chain). Failures, in this order:
// - ValueError "stem mastering takes 2 to 12 stems, got N" for fewer than 2 or more than 12;
// - per stem, in order: TypeError for an entry that is no object or a field of the wrong type,
//   KeyError 'path' for a missing path, ValueError for a gain_db that is not finite (or too
//   large to apply), then the loader's failures for the file (io::load_audio);
// - ValueError "stems must share one sample rate; got <name> <rate> Hz, ..." when rates differ
//   (stems are never resampled).
LoadedStems load_stems(const text::Json& specs);

// Sums the stems in order at `headroom_db` (negative dBFS): each stem's audio is scaled in
// place by 10^(gain_db / 20) and moved to `scaled`; when the sum's sample peak is above the
// headroom, the sum and every scaled stem are multiplied by 10^(trim / 20) with
// trim = headroom_db - peak dB. All stems must have the same length and channel count.
// Failures: ValueError when they do not, or when the gains are so large that the sum overflows.
SummedStems sum_stems(std::vector<Stem>& stems, int rate = 48000, double headroom_db = -1.0);

// The stem report of a stem render: the load report's keys followed by the sum report's.
text::Json stem_report(const text::Json& load_report, const text::Json& sum_report);

// Timing offsets against the first stem, reported and never corrected: GCC-PHAT within
// +-max_lag_ms on the loudest 20 s window of the first stem; one {name, offset_samples,
// offset_ms, confidence} per stem whose peak height is at least 0.25 and whose offset is at
// least one sample (positive when the stem comes later).
text::Json stem_alignment(const std::vector<Stem>& stems, int rate, double max_lag_ms = 20.0);

// Pairs of near-identical stems: one {a, b, correlation} per pair i < j whose mono signals
// (over the frames all stems share) correlate by |a.b| / (|a| |b|) >= threshold (so an inverted copy counts too); pairs where
// either signal has a norm below 1e-9 are skipped.
text::Json stem_duplicates(const std::vector<Stem>& stems, double threshold = 0.999);

// The file's modification time in seconds, 0.0 when it cannot be read.
double safe_mtime(const std::string& path);

}  // namespace velmar::master
