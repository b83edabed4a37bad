#include "demo_song.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/engine_error.h"
#include "song_voices.h"
#include "synth_kit.h"

namespace velmar::demo {
namespace {

using namespace synth;

// --- time grid and arrangement ------------------------------------------------------------

constexpr double STEP_SEC = 0.125;  // a sixteenth at 120 BPM
constexpr double BAR_SEC = 2.0;     // 4/4
constexpr int STEPS_PER_BAR = 16;

enum class Section { intro, verse, chorus, breakdown };

struct SectionSpan {
    Section section;
    int bars;
};

// The song opens once with an intro, then the verse-chorus-breakdown-chorus cycle repeats.
constexpr std::array<SectionSpan, 5> OPENING = {{{Section::intro, 4},
                                                  {Section::verse, 8},
                                                  {Section::chorus, 8},
                                                  {Section::breakdown, 4},
                                                  {Section::chorus, 8}}};
constexpr std::array<SectionSpan, 4> CYCLE = {{{Section::verse, 8},
                                                {Section::chorus, 8},
                                                {Section::breakdown, 4},
                                                {Section::chorus, 8}}};
constexpr std::int64_t CYCLE_BARS = 28;

struct BarInfo {
    Section section;
    int bar_in_section;
    int section_bars;
    std::int64_t section_index;  // counts every section from the song's start
    bool last_bar() const { return bar_in_section == section_bars - 1; }
};

BarInfo bar_info(std::int64_t bar) {
    std::int64_t index = 0;
    for (const auto& span : OPENING) {
        if (bar < span.bars) return {span.section, static_cast<int>(bar), span.bars, index};
        bar -= span.bars;
        ++index;
    }
    const std::int64_t repeats = bar / CYCLE_BARS;
    bar -= repeats * CYCLE_BARS;
    index += repeats * static_cast<std::int64_t>(CYCLE.size());
    for (const auto& span : CYCLE) {
        if (bar < span.bars) return {span.section, static_cast<int>(bar), span.bars, index};
        bar -= span.bars;
        ++index;
    }
    return {Section::verse, 0, 8, index};  // not reached
}

struct Chord {
    int bass_note;                // MIDI, 28 (E1, 41 Hz) .. 38 (D2, 73 Hz)
    std::array<int, 3> pad_notes;  // close voicing around middle C
};

constexpr Chord CHORD_AM{33, {57, 60, 64}};
constexpr Chord CHORD_F{29, {57, 60, 65}};
constexpr Chord CHORD_C{36, {55, 60, 64}};
constexpr Chord CHORD_G{31, {55, 59, 62}};
constexpr Chord CHORD_EM{28, {55, 59, 64}};

constexpr std::array<std::array<Chord, 4>, 3> VERSE_PROGRESSIONS = {{
    {CHORD_AM, CHORD_F, CHORD_C, CHORD_G},
    {CHORD_AM, CHORD_G, CHORD_F, CHORD_G},
    {CHORD_AM, CHORD_EM, CHORD_F, CHORD_G},
}};
constexpr std::array<Chord, 4> CHORUS_PROGRESSION = {CHORD_F, CHORD_G, CHORD_EM, CHORD_AM};

// Salts that keep every random decision of one track independent of the others.
enum Track : std::uint64_t {
    kTrackProgression = 1,
    kTrackKick,
    kTrackSnare,
    kTrackHat,
    kTrackCrash,
    kTrackBass,
    kTrackPad,
    kTrackArp,
};

// --- mix levels ---------------------------------------------------------------------------

// Track levels, balanced by ear; MASTER_GAIN places the sum at about -16 LUFS integrated
// over the arrangement (the intro and breakdowns are quieter, the choruses louder).
constexpr double KICK_GAIN = 0.30;
constexpr double SNARE_GAIN = 0.30;
constexpr double CLOSED_HAT_GAIN = 0.093;
constexpr double OPEN_HAT_GAIN = 0.07;
constexpr double CRASH_GAIN = 0.052;
constexpr double BASS_GAIN = 0.26;
constexpr double PAD_GAIN = 0.06;
constexpr double ARP_GAIN = 0.087;
constexpr double MASTER_GAIN = 1.1;

// Hats sit right of centre, the crash a little left.
constexpr double HAT_LEFT = 0.62, kHatRight = 1.0;
constexpr double CRASH_LEFT = 1.0, kCrashRight = 0.85;

// Bus safety: transparent below -3 dBFS, then a smooth knee that never reaches -1.2 dBFS,
// so sample peaks stay below -1 dBFS for every seed and length.
constexpr double KNEE_START = 0.70794578438413791;    // -3 dBFS
constexpr double KNEE_CEILING = 0.87096358995608070;  // -1.2 dBFS

// --- instruments --------------------------------------------------------------------------

// The drums are played like a sampler: every hit is one of a few variants rendered once per
// song (the seed picks their noise), scaled by its velocity.
struct DrumKit {
    std::vector<OneShot> kicks, snares, closed_hats, open_hats, crashes;

    DrumKit(double rate_hz, std::uint64_t seed) {
        const auto fill = [&](std::vector<OneShot>& shots, int count, double length_sec,
                              Track track, const auto& render) {
            shots.reserve(static_cast<std::size_t>(count));
            for (int v = 0; v < count; ++v) {
                shots.emplace_back(length_sec, rate_hz);
                render(shots.back().target(rate_hz), hash_key(seed, track, 1000 + v));
            }
        };
        fill(kicks, 2, 0.5, kTrackKick,
             [](const StereoTarget& t, std::uint64_t key) { render_kick(t, 0.0, 1.0, key); });
        fill(snares, 4, 0.9, kTrackSnare,
             [](const StereoTarget& t, std::uint64_t key) { render_snare(t, 0.0, 1.0, key); });
        const auto cymbal = [](const Cymbal& c) {
            return [&c](const StereoTarget& t, std::uint64_t key) {
                render_cymbal(t, c, 0.0, 1.0, key);
            };
        };
        fill(closed_hats, 8, CLOSED_HAT.length_sec, kTrackHat, cymbal(CLOSED_HAT));
        fill(open_hats, 4, OPEN_HAT.length_sec, kTrackHat, cymbal(OPEN_HAT));
        fill(crashes, 1, CRASH.length_sec, kTrackCrash, cymbal(CRASH));
    }
};

// Mono notes at unit gain, rendered the first time a pitch plays with given settings and
// then placed as often as the part asks (the bass and arpeggio repeat a handful of notes).
class NoteCache {
public:
    using Key = std::array<double, 5>;  // part, then that part's note settings

    template <class Render>
    const std::vector<double>& get(const Key& key, std::int64_t frames, const Render& render) {
        for (const Entry& entry : entries_) {
            if (entry.key == key) return entry.samples;
        }
        Entry& entry = entries_.emplace_back();
        entry.key = key;
        entry.samples.resize(static_cast<std::size_t>(frames));
        render(entry.samples.data());
        return entry.samples;
    }

private:
    struct Entry {
        Key key;
        std::vector<double> samples;
    };
    std::deque<Entry> entries_;  // a deque keeps earlier entries in place
};

struct Song {
    StereoTarget out;
    std::uint64_t seed;
    const DrumKit& kit;
    NoteCache& notes;
};

// One bass note, mono and centred.
void play_bass(const Song& song, double t_sec, double gate_sec, int midi_note, double gain,
               double cutoff_hz, double bright) {
    const double rate_hz = song.out.rate_hz;
    const std::int64_t frames = bass_note_frames(rate_hz, gate_sec);
    const auto& samples = song.notes.get(
        {0.0, static_cast<double>(midi_note), gate_sec, cutoff_hz, bright}, frames,
        [&](double* mono) {
            render_bass_note(mono, rate_hz, gate_sec, midi_note, cutoff_hz, bright);
        });
    place_mono(song.out, samples.data(), frames, t_sec, gain, gain);
}

// One arpeggio note with a ping-pong echo.
void play_arp(const Song& song, double t_sec, int midi_note, double gain) {
    constexpr double ECHO_SEC = 0.375;  // dotted eighth
    const double rate_hz = song.out.rate_hz;
    const std::int64_t frames = arp_note_frames(rate_hz);
    const auto& samples = song.notes.get(
        {1.0, static_cast<double>(midi_note), 0.0, 0.0, 0.0}, frames,
        [&](double* mono) { render_arp_note(mono, rate_hz, midi_note); });
    // Dry note near the centre, then the echo: left, then right.
    place_mono(song.out, samples.data(), frames, t_sec, 0.8 * gain, 0.7 * gain);
    place_mono(song.out, samples.data(), frames, t_sec + ECHO_SEC, 0.38 * gain, 0.08 * gain);
    place_mono(song.out, samples.data(), frames, t_sec + 2.0 * ECHO_SEC, 0.04 * gain, 0.2 * gain);
}

const OneShot& pick(const std::vector<OneShot>& shots, std::uint64_t h) {
    return shots[static_cast<std::size_t>(h % shots.size())];
}

// --- the arrangement ----------------------------------------------------------------------

// A factor in [1 - spread, 1 + spread) drawn from h.
double humanise(std::uint64_t h, double spread) {
    return 1.0 - spread + 2.0 * spread * unit_from(h);
}

void write_drums(const Song& song, std::int64_t bar, const BarInfo& info) {
    const double bar_t = static_cast<double>(bar) * BAR_SEC;
    const std::uint64_t seed = song.seed;
    const DrumKit& kit = song.kit;
    const auto ubar = static_cast<std::uint64_t>(bar);
    const bool drums = info.section != Section::breakdown;

    // Kick: four on the floor; the breakdown keeps only a rising kick in its last bar.
    if (drums || info.last_bar()) {
        for (int beat = 0; beat < 4; ++beat) {
            double velocity = info.section == Section::intro ? 0.85 : 1.0;
            if (!drums) velocity = 0.45 + 0.12 * beat;
            const double g = KICK_GAIN * velocity;
            place_one_shot(song.out, pick(kit.kicks, hash_key(seed, kTrackKick, ubar, beat)),
                           bar_t + beat * 4 * STEP_SEC, g, g);
        }
        if (info.section == Section::verse &&
            unit_from(hash_key(seed, kTrackKick, ubar, 100)) < 0.35) {
            const double g = KICK_GAIN * 0.7;
            place_one_shot(song.out, pick(kit.kicks, hash_key(seed, kTrackKick, ubar, 14)),
                           bar_t + 14 * STEP_SEC, g, g);
        }
    }

    // Snare: backbeat in verse and chorus, ghost notes in the chorus, a fill before each
    // chorus.
    const bool backbeat = info.section == Section::verse || info.section == Section::chorus;
    bool fill[STEPS_PER_BAR] = {};
    if (backbeat) fill[4] = fill[12] = true;
    if ((info.section == Section::verse || info.section == Section::breakdown) && info.last_bar()) {
        const auto kind = hash_key(seed, kTrackSnare, info.section_index, 1) % 3;
        constexpr int FILLS[3][4] = {{13, 14, 15, -1}, {10, 11, 14, 15}, {12, 13, 14, 15}};
        for (int s : FILLS[kind]) {
            if (s >= 0) fill[s] = true;
        }
    }
    for (int step = 0; step < STEPS_PER_BAR; ++step) {
        const std::uint64_t h = hash_key(seed, kTrackSnare, ubar, step);
        double velocity = 0.0;
        if (fill[step]) {
            velocity = (step == 4 || step == 12) && backbeat ? 1.0 : 0.55 + 0.025 * step;
        } else if (info.section == Section::chorus && (step == 7 || step == 9) &&
                   unit_from(h) < 0.4) {
            velocity = 0.22;
        }
        if (velocity > 0.0) {
            const double g = SNARE_GAIN * velocity * humanise(hash_key(h, 1), 0.06);
            place_one_shot(song.out, pick(kit.snares, hash_key(h, 2)), bar_t + step * STEP_SEC,
                           g, g);
        }
    }

    // Hats: eighths in intro and verse, sixteenths with open offbeats in the chorus, a
    // sixteenth build in the last breakdown bar.
    for (int step = 0; step < STEPS_PER_BAR; ++step) {
        const std::uint64_t h = hash_key(seed, kTrackHat, ubar, step);
        const std::vector<OneShot>* kind = nullptr;
        double velocity = 0.0;
        switch (info.section) {
            case Section::intro:
            case Section::verse:
                if (step % 2 == 0) {
                    kind = &kit.closed_hats;
                    velocity = step % 4 == 0 ? 0.65 : 1.0;
                }
                if (info.section == Section::verse && step == 14 && bar % 2 == 1) {
                    kind = &kit.open_hats;
                }
                break;
            case Section::chorus:
                kind = step % 4 == 2 ? &kit.open_hats : &kit.closed_hats;
                velocity = step % 2 == 0 ? 1.0 : 0.5;
                break;
            case Section::breakdown:
                if (info.last_bar()) {
                    kind = &kit.closed_hats;
                    velocity = 0.25 + 0.045 * step;
                }
                break;
        }
        if (kind == nullptr) continue;
        const double jitter_sec = 0.004 * (unit_from(h) - 0.5);
        const double t = std::max(0.0, bar_t + step * STEP_SEC + jitter_sec);
        const double level = kind == &kit.open_hats ? OPEN_HAT_GAIN : CLOSED_HAT_GAIN;
        const double g = level * velocity * humanise(hash_key(h, 1), 0.12);
        place_one_shot(song.out, pick(*kind, hash_key(h, 2)), t, g * HAT_LEFT, g * kHatRight);
    }

    if (info.section == Section::chorus && info.bar_in_section == 0) {
        place_one_shot(song.out, kit.crashes.front(), bar_t, CRASH_GAIN * CRASH_LEFT,
                       CRASH_GAIN * kCrashRight);
    }
}

void write_bass(const Song& song, std::int64_t bar, const BarInfo& info, const Chord& chord) {
    const double bar_t = static_cast<double>(bar) * BAR_SEC;
    if (info.section == Section::breakdown) {
        play_bass(song, bar_t, BAR_SEC - 0.06, chord.bass_note, 0.6 * BASS_GAIN, 140.0, 0.5);
        return;
    }
    // 0 rest, 1 root, 2 octave, 3 fifth; one entry per eighth.
    constexpr int PATTERNS[5][8] = {
        {1, 0, 1, 0, 1, 0, 1, 0},  // intro
        {1, 1, 0, 1, 1, 1, 0, 2},  // verse
        {1, 0, 1, 1, 1, 0, 1, 3},  // verse
        {1, 1, 2, 1, 1, 1, 2, 1},  // chorus
        {1, 2, 1, 1, 3, 1, 2, 1},  // chorus
    };
    const auto pick = static_cast<int>(hash_key(song.seed, kTrackBass, info.section_index) % 2);
    int pattern = 0;
    double cutoff_hz = 170.0, gate_sec = 0.42, bright = 2.0;
    if (info.section == Section::verse) {
        pattern = 1 + pick;
        cutoff_hz = 240.0;
        gate_sec = 0.2;
        bright = 3.0;
    } else if (info.section == Section::chorus) {
        pattern = 3 + pick;
        cutoff_hz = 320.0;
        gate_sec = 0.2;
        bright = 4.0;
    }
    for (int eighth = 0; eighth < 8; ++eighth) {
        const int what = PATTERNS[pattern][eighth];
        if (what == 0) continue;
        const int note = chord.bass_note + (what == 2 ? 12 : what == 3 ? 7 : 0);
        const double velocity = eighth % 2 == 0 ? 1.0 : 0.85;
        play_bass(song, bar_t + eighth * 2 * STEP_SEC, gate_sec, note, velocity * BASS_GAIN,
                  cutoff_hz, bright);
    }
}

void write_pad(const Song& song, std::int64_t bar, const BarInfo& info, const Chord& chord) {
    const double bar_t = static_cast<double>(bar) * BAR_SEC;
    const std::uint64_t key = hash_key(song.seed, kTrackPad, static_cast<std::uint64_t>(bar));
    // Intro and breakdown open the filter over the whole section, bar by bar.
    const auto sweep = [&](double level, double from_hz, double octaves) {
        const double octaves_per_bar = octaves / info.section_bars;
        const double start_hz = from_hz * exp_det(octaves_per_bar * info.bar_in_section * LN2);
        render_pad(song.out, bar_t, BAR_SEC, chord.pad_notes, level, start_hz, octaves_per_bar,
                   key);
    };
    switch (info.section) {
        case Section::intro:
            sweep(0.8 * PAD_GAIN, 500.0, 1.5);
            break;
        case Section::verse:
            render_pad(song.out, bar_t, BAR_SEC, chord.pad_notes, 0.8 * PAD_GAIN, 1300.0, 0.0, key);
            break;
        case Section::chorus:
            render_pad(song.out, bar_t, BAR_SEC, chord.pad_notes, PAD_GAIN, 2800.0, 0.0, key);
            break;
        case Section::breakdown:
            sweep(PAD_GAIN, 400.0, 3.0);
            break;
    }
}

void write_arp(const Song& song, std::int64_t bar, const BarInfo& info, const Chord& chord) {
    if (info.section != Section::chorus && info.section != Section::breakdown) return;
    const double bar_t = static_cast<double>(bar) * BAR_SEC;
    constexpr int ORDERS[3][8] = {
        {0, 1, 2, 3, 4, 5, 4, 3}, {0, 2, 1, 3, 2, 4, 3, 5}, {5, 4, 3, 2, 1, 0, 1, 2}};
    const auto order = hash_key(song.seed, kTrackArp, info.section_index) % 3;
    const bool sixteenths = info.section == Section::chorus;
    const int notes = sixteenths ? 16 : 8;
    const double step_sec = sixteenths ? STEP_SEC : 2.0 * STEP_SEC;
    const double level = sixteenths ? 1.0 : 0.8;
    for (int i = 0; i < notes; ++i) {
        const int slot = ORDERS[order][i % 8];
        const int note = chord.pad_notes[slot % 3] + 12 * (1 + slot / 3);
        const double velocity = level * (i % 4 == 0 ? 1.0 : 0.7);
        const double t = bar_t + i * step_sec;
        if (song.out.frame_at(t) >= song.out.frames) break;
        play_arp(song, t, note, ARP_GAIN * velocity);
    }
}

// --- the mix bus --------------------------------------------------------------------------

// The mix bus, run once over the whole song in place: a DC blocker (one zero at DC, pole
// at 8 Hz), the master gain and the safety knee.
void run_bus(double* left, double* right, std::int64_t frames, double rate_hz) {
    const double dc_pole = exp_det(-2.0 * PI * 8.0 / rate_hz);
    const auto knee = [](double v) {
        const double mag = std::fabs(v);
        if (mag <= KNEE_START) return v;
        const double u = (mag - KNEE_START) / (KNEE_CEILING - KNEE_START);
        const double shaped = KNEE_START + (KNEE_CEILING - KNEE_START) * u / (1.0 + u);
        return v < 0.0 ? -shaped : shaped;
    };
    double in_left = 0.0, in_right = 0.0, dc_left = 0.0, dc_right = 0.0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double x_left = left[i];
        const double x_right = right[i];
        dc_left = x_left - in_left + dc_pole * dc_left;
        dc_right = x_right - in_right + dc_pole * dc_right;
        in_left = x_left;
        in_right = x_right;
        left[i] = knee(MASTER_GAIN * dc_left);
        right[i] = knee(MASTER_GAIN * dc_right);
    }
}

}  // namespace

AudioBuffer make_demo_song(const DemoSongSettings& settings) {
    if (!(settings.duration_sec >= 0.0 && settings.duration_sec <= MAX_DEMO_DURATION_SEC)) {
        throw value_error("demo song duration must be between 0 and " +
                          std::to_string(static_cast<int>(MAX_DEMO_DURATION_SEC)) + " seconds");
    }
    if (settings.sample_rate_hz < MIN_DEMO_RATE_HZ || settings.sample_rate_hz > MAX_DEMO_RATE_HZ) {
        throw value_error("demo song sample rate must be between " +
                          std::to_string(MIN_DEMO_RATE_HZ) + " and " +
                          std::to_string(MAX_DEMO_RATE_HZ) + " Hz");
    }
    const double rate_hz = settings.sample_rate_hz;
    const auto frames =
        static_cast<std::int64_t>(std::nearbyint(settings.duration_sec * rate_hz));
    // Sized channel by channel: building from a prototype vector would zero and copy the
    // whole song once more per channel.
    AudioBuffer out;
    out.channels.resize(2);
    for (auto& channel : out.channels) channel.resize(static_cast<std::size_t>(frames));
    if (frames == 0) return out;

    const DrumKit kit(rate_hz, settings.seed);
    NoteCache notes;
    const Song song{{out[0].data(), out[1].data(), frames, rate_hz}, settings.seed, kit, notes};
    const auto& progression =
        VERSE_PROGRESSIONS[hash_key(settings.seed, kTrackProgression) % VERSE_PROGRESSIONS.size()];
    const std::int64_t bar_frames = 2 * static_cast<std::int64_t>(settings.sample_rate_hz);
    const std::int64_t bars = (frames + bar_frames - 1) / bar_frames;
    for (std::int64_t bar = 0; bar < bars; ++bar) {
        const BarInfo info = bar_info(bar);
        const Chord& chord = info.section == Section::chorus
                                 ? CHORUS_PROGRESSION[info.bar_in_section % 4]
                                 : progression[info.bar_in_section % 4];
        write_drums(song, bar, info);
        write_bass(song, bar, info, chord);
        write_pad(song, bar, info, chord);
        write_arp(song, bar, info, chord);
    }
    run_bus(out[0].data(), out[1].data(), frames, rate_hz);
    return out;
}

}  // namespace velmar::demo
