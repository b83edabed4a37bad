#pragma once
// Readers of the master options that arrive as text: the application's live Tonal EQ
// (`--eq-json`), the static resonance notches (`--resonance-notches`), the six-value Dynamic EQ
// lists and the three-band saturator lists. None of them fails on a malformed list: each falls
// back as each reader's comment below says. Only an `--eq-json` band whose number fields cannot be read fails.
// Also the readers that turn the plan's EQ and notch records back into processor settings.
// Pure functions, any thread.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/eq_band.h"
#include "processors/resonance_notches.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr std::size_t SIX_BANDS = 6;
inline constexpr std::size_t SATURATOR_BANDS = 3;
inline constexpr std::size_t MAX_RESONANCE_NOTCHES = 4;

// ---- Live Tonal EQ (`--eq-json`) -------------------------------------------------------------

// The band list of the application's Tonal EQ as engine EQ band records, or absent (no live EQ:
// the chain plan computes its own corrective EQ) for empty text, text that is not JSON and JSON
// that is not an array. An array (also an empty one) gives a list, in array order, of its
// elements that are objects with `enabled` true and a `type` of highpass, lowShelf, bell,
// highShelf or lowpass, each as {kind, freq, gain, q, scope, placement, linear_phase}:
//   kind      highpass, lowshelf, peak, highshelf, lowpass;
//   freq      the number (1000 when missing) clipped to 20..22000 Hz;
//   gain      the number (0 when missing) clipped to -24..24 dB;
//   q         0.707 for the two filters; else 1.414 for a bell and 0.707 for a shelf when `q` is
//             missing or null, else the number clipped to 0.1..100;
//   scope     `scope` lower-cased when it is stereo, mid or side, else stereo;
//   placement `placement` lower-cased when it is pre or post, else pre; the filters always pre;
//   linear_phase  `linear_phase` is true and the placement is pre.
// Numbers may also arrive as numeric text. A `freq` or `gain` that is null or cannot be read
// as a number, or a `q` that is present and cannot be read (on a bell or shelf), fails with
// TypeError (null, lists, objects) or ValueError (text that is no number).
std::optional<text::Json> parse_interactive_eq(std::string_view text);

// EQ band records (the plan's `eq`, or parse_interactive_eq's list) as tonal EQ bands, read with
// the strict readers of text/json_fields.h: fields that are missing or null take the band's
// defaults, a number or word of the wrong kind fails with TypeError naming the field, and
// `enabled` and `linear_phase` are read for their truth.
std::vector<dsp::EqBand> eq_bands_from_records(const text::Json& records);

// The EQ band records of the list under `key` of a record (a plan or a stem's settings):
// missing or null is no band, anything but a list fails with TypeError naming the key.
std::vector<dsp::EqBand> eq_bands_field(const text::Json& record, std::string_view key);

// ---- Static resonance notches (`--resonance-notches`) ----------------------------------------

// Comma-separated notches "freq:q:depth_db[:field]" as notch records {freq_hz, q, depth_db,
// field}, at most the first four that survive. A piece (trimmed) is skipped when it is empty,
// has other than three or four colon parts, a first three parts that are not finite numbers, a
// frequency not strictly between 20 and 22000 Hz or a depth not above 0. q is clamped to
// 0.5..20, the depth to 0..12 dB; the field is the fourth part trimmed and lower-cased when it
// is mid, side or both, else both. Never fails.
text::Json parse_resonance_notches(std::string_view text);

// Notch records (the plan's `resonance_notches`) as notch settings, read like the EQ records:
// missing or null fields take the notch's defaults.
std::vector<dsp::ResonanceNotch> notches_from_records(const text::Json& records);

// ---- Six-value Dynamic EQ lists --------------------------------------------------------------

// The text split at every ",", each item trimmed of blanks. Six items are used as they are;
// four items (the older layout) fill bands low, low-mid, presence and high, with mid and
// high-mid at their defaults; any other count, or an item that is not a finite number, gives
// `defaults` whole. No clamping here.
std::array<double, SIX_BANDS> six_value_numbers(std::string_view text, const std::array<double, SIX_BANDS>& defaults);

// The same for word lists: every item not in `allowed` becomes `fallback` (exact spelling after
// trimming); the count rule as above.
std::array<std::string, SIX_BANDS> six_value_words(std::string_view text, std::span<const std::string_view> allowed,
                                                   std::string_view fallback,
                                                   const std::array<std::string, SIX_BANDS>& defaults);

// ---- Saturator lists -------------------------------------------------------------------------

// The pieces of a saturator list: the text split at every ",", empty pieces dropped (a piece of
// blanks is kept), position i taking piece i; positions without a piece are absent and extra
// pieces are ignored.
std::vector<std::optional<std::string>> saturator_pieces(std::string_view text, std::size_t count);

// Position i: piece i read as a finite number, else fallbacks[i].
std::vector<double> saturator_numbers(std::string_view text, std::span<const double> fallbacks);

// Position i: piece i read as a whole number (blanks and a sign allowed; "1.0" is not one)
// and taken as true when not 0; false when there is no such piece.
std::vector<bool> saturator_switches(std::string_view text, std::size_t count);

// Position i: piece i with blanks trimmed when it is one of `allowed`, else `fallback`.
std::vector<std::string> saturator_words(std::string_view text, std::size_t count,
                                         std::span<const std::string_view> allowed, std::string_view fallback);

}  // namespace velmar::master
