#pragma once
// Generated material for measuring the restoration tools: music-like stereo audio whose clean
// form is known, and the defects the tools remove, added to it at known places. The restoration
// bench and the restoration tests both use it, so a figure in the bench and a bound in a test
// speak of the same signals.
//
// The music: a string section holding the chords of a four-chord progression (three players a
// chord tone, slow attack, gentle vibrato, with the grainy stick-slip noise of their bows), plucked
// arpeggios with sharp onsets, a melody over them, a plucked bass on the beats, kick, snare and hi-hat, and
// a faint room noise; every voice a sum of harmonics under its own envelope, panned across the
// stereo field. Same settings, same samples: the tones and envelopes use the demo song's synth
// kit (plain IEEE arithmetic), the random source is a fixed Mersenne twister.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::bench {

struct RestoreMusicSettings {
    double duration_sec = 10.0;
    int sample_rate_hz = 44100;
    std::uint32_t seed = 1;
    double peak_db = -6.0;  // sample peak of the mix
    bool percussion = true;  // kick, snare and hi-hat
    bool bowing = true;      // the bows' stick-slip grain under the string section
};

AudioBuffer make_restore_music(const RestoreMusicSettings& settings);

// One defect added to the clean audio: the damaged audio and where the defect sits (the first
// frame and length of each event; a whole-signal defect such as hum or noise has one event over
// everything).
struct Damaged {
    AudioBuffer audio;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> lengths;
};

// Three-sample clicks on both channels (peaks between smallest and largest, either sign, shaped
// 0.55/1/0.45), `count` of them at random frames between from_sec and to_sec, at least 20 ms apart.
Damaged add_clicks(const AudioBuffer& clean, int rate, std::size_t count, double from_sec, double to_sec,
                   std::uint32_t seed, double smallest = 0.2, double largest = 0.6);

// Surface crackle: `per_second` one- and two-sample ticks of 0.01 to 0.06 over the whole signal.
Damaged add_crackle(const AudioBuffer& clean, int rate, double per_second, std::uint32_t seed);

// The clean audio raised by over_db and hard-clipped at level (both channels). `clean_scaled`
// receives the raised audio before clipping, the clean reference for this defect.
Damaged add_clipping(const AudioBuffer& clean, double over_db, double level, AudioBuffer& clean_scaled);

// Mains hum at base_hz with harmonics 1..harmonics, the fundamental at level_db (dBFS amplitude)
// and each harmonic h at level_db - 4 (h - 1) dB, the same on both channels.
Damaged add_hum(const AudioBuffer& clean, int rate, double base_hz, int harmonics, double level_db);

// Gaussian white noise at snr_db below the clean audio's RMS, independent per channel.
Damaged add_noise(const AudioBuffer& clean, double snr_db, std::uint32_t seed);

// Digital silence over `count` gaps of 2 to 20 ms on both channels, spread over the middle of
// the signal, never within 60 ms of each other or of an end.
Damaged add_dropouts(const AudioBuffer& clean, int rate, std::size_t count, std::uint32_t seed);

// Exaggerated sibilance: `count` bursts of noise high-passed at 4.5 kHz, 90 to 160 ms long with a
// smooth envelope, peaking at `peak` on both channels.
Damaged add_sibilance(const AudioBuffer& clean, int rate, std::size_t count, double peak, std::uint32_t seed);

// Plosive pops: `count` low thumps (a 50 to 80 Hz half-sine swell and decay, 40 to 70 ms), peaking
// at `peak`, on both channels.
Damaged add_plosives(const AudioBuffer& clean, int rate, std::size_t count, double peak, std::uint32_t seed);

// Warble: the clean audio read at a speed whose pitch wavers by wow_cents at 1.3 Hz plus
// flutter_cents at 5.5 Hz (4-point Lagrange interpolation), the same on both channels.
Damaged add_warble(const AudioBuffer& clean, int rate, double wow_cents, double flutter_cents);

// Measurements against the clean reference, over frames [from, to) of every channel.
//
// Error change: 10 log10 of the squared error of `repaired` against `clean` over that of
// `damaged` (negative: closer to the clean audio than the damaged input was).
double error_change_db(const AudioBuffer& clean, const AudioBuffer& damaged, const AudioBuffer& repaired,
                       std::size_t from, std::size_t to);
// Share (0..1) of samples that `after` changed from `before` by more than 1e-6 (-120 dBFS).
double changed_share(const AudioBuffer& before, const AudioBuffer& after, std::size_t from, std::size_t to);
// Largest |repaired - clean| over the samples of one event of `damage`, per event.
std::vector<double> event_residual_peaks(const AudioBuffer& clean, const AudioBuffer& repaired, const Damaged& damage);
// Events whose residual peak exceeds `limit`.
std::size_t events_left(const AudioBuffer& clean, const AudioBuffer& repaired, const Damaged& damage, double limit);
// Hum left: the RMS over channels and harmonics of the amplitude of repaired - clean at base_hz
// x 1..harmonics (a least-squares sine and cosine fit), in dBFS.
double hum_level_db(const AudioBuffer& clean, const AudioBuffer& repaired, int rate, double base_hz, int harmonics);
// Warble left: the RMS, in cents, of the pitch deviation of `audio` against `clean`, from the
// slope of their local delay (cross-correlation of 2048-frame windows every 1024 frames, the
// mean channel, each delay searched within 64 frames of the previous one, with parabolic
// refinement); the first and last 0.5 s are left out.
double warble_cents_rms(const AudioBuffer& clean, const AudioBuffer& audio, int rate);

}  // namespace velmar::bench
