#pragma once
// The demo song's instruments. Drums and pads render one hit or chord into a stereo target,
// adding to what is there (samples past the target's end are dropped); bass and arpeggio
// notes render into a mono buffer that the arrangement places, often many times. Levels
// are unit scale (a full hit peaks near 1) times the `gain` given; the mix sets the balance.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmar::demo {

// A stereo destination of `frames` frames starting at frame 0.
struct StereoTarget {
    double* left;
    double* right;
    std::int64_t frames;
    double rate_hz;

    // Nearest frame to a time; times are never negative here.
    std::int64_t frame_at(double t_sec) const {
        return static_cast<std::int64_t>(std::floor(t_sec * rate_hz + 0.5));
    }
    std::int64_t frames_for(double sec) const {
        return static_cast<std::int64_t>(std::ceil(sec * rate_hz));
    }
    // How many of `length` frames from `start` lie inside the target.
    std::int64_t visible(std::int64_t start, std::int64_t length) const {
        if (start >= frames) return 0;
        return std::min(length, frames - start);
    }
};

// A rendered stereo sample (drum hit) that the arrangement places many times.
struct OneShot {
    std::vector<double> left;
    std::vector<double> right;

    OneShot(double length_sec, double rate_hz);
    StereoTarget target(double rate_hz) {
        return {left.data(), right.data(), static_cast<std::int64_t>(left.size()), rate_hz};
    }
};

// Adds `shot` at t_sec scaled by gain_left / gain_right.
void place_one_shot(const StereoTarget& out, const OneShot& shot, double t_sec, double gain_left,
                    double gain_right);

// Kick: sine swept from 170 Hz down to 52 Hz, soft-saturated, with a band-passed noise
// click; centred, 0.5 s.
void render_kick(const StereoTarget& out, double t_sec, double gain, std::uint64_t key);

// Snare: two damped drum modes and band-passed noise in the centre, then a decorrelated
// noise tail (its own noise per side, later and louder on the right) standing in for a room;
// 0.9 s.
void render_snare(const StereoTarget& out, double t_sec, double gain, std::uint64_t key);

// High-passed noise with an exponential decay: hi-hats and crash. A `wide` cymbal takes its
// own noise per side; otherwise both sides are equal (pan it when placing).
struct Cymbal {
    double cutoff_hz;
    double decay_sec;
    double length_sec;
    bool wide;
};
constexpr Cymbal CLOSED_HAT{7500.0, 0.022, 0.12, false};
constexpr Cymbal OPEN_HAT{6800.0, 0.16, 0.24, false};
constexpr Cymbal CRASH{4500.0, 0.9, 3.0, true};

void render_cymbal(const StereoTarget& out, const Cymbal& cymbal, double t_sec, double gain,
                   std::uint64_t key);

// Bass note: saw plus a sine at the fundamental through a resonant low-pass whose cutoff
// starts at (1 + bright) * cutoff_hz and falls back to cutoff_hz; gate_sec plus a 20 ms
// release, written (not added) to mono[0 .. bass_note_frames(rate_hz, gate_sec)).
constexpr double BASS_RELEASE_SEC = 0.02;
std::int64_t bass_note_frames(double rate_hz, double gate_sec);
void render_bass_note(double* mono, double rate_hz, double gate_sec, int midi_note,
                      double cutoff_hz, double bright);

// Pad chord: one saw per note and side, detuned a few cents down on the left and up on the
// right with random phases, so that the sides drift against each other; each side
// low-passed (the cutoff starts at cutoff_hz and rises by rise_octaves over the held part);
// 0.3 s attack, hold_sec, 0.45 s release.
void render_pad(const StereoTarget& out, double t_sec, double hold_sec,
                const std::array<int, 3>& midi_notes, double gain, double cutoff_hz,
                double rise_octaves, std::uint64_t key);

// Arpeggio note: a plucked square through a closing low-pass, written (not added) to
// mono[0 .. arp_note_frames(rate_hz)).
constexpr double ARP_NOTE_SEC = 0.24;
std::int64_t arp_note_frames(double rate_hz);
void render_arp_note(double* mono, double rate_hz, int midi_note);

// Adds mono[0 .. length) at t_sec scaled by gain_left / gain_right.
void place_mono(const StereoTarget& out, const double* mono, std::int64_t length, double t_sec,
                double gain_left, double gain_right);

}  // namespace velmar::demo
