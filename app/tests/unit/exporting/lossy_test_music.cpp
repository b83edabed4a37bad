#include "unit/exporting/lossy_test_music.h"

#include <ebur128.h>
#include <sndfile.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <regex>
#include <stdexcept>
#include <vector>

#include "bridge/child_environment.h"
#include "bridge/child_process.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting::test {
// Helpers in a namespace of this file's name: the suite is compiled in batches of files.
namespace lossy_test_music {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A sawtooth in -1..1, phase in cycles; its aliased partials are what the master's low-pass
// and the encoders meet in bright synthesised music.
double saw(double phase) { return 2.0 * (phase - std::floor(phase + 0.5)); }

struct Music {
    int rate;
    long frames;
    std::vector<double> left;
    std::vector<double> right;
    std::mt19937 random{20261218u};

    Music(int r, double seconds)
        : rate(r), frames(static_cast<long>(seconds * r)), left(static_cast<std::size_t>(frames)),
          right(static_cast<std::size_t>(frames)) {}

    double noise() { return std::uniform_real_distribution<double>(-1.0, 1.0)(random); }
    double time(long i) const { return static_cast<double>(i) / rate; }
    void add(long i, double value, double pan) {  // pan -1 (left) .. 1 (right)
        left[static_cast<std::size_t>(i)] += value * std::sqrt(0.5 * (1.0 - pan));
        right[static_cast<std::size_t>(i)] += value * std::sqrt(0.5 * (1.0 + pan));
    }
    // A drum hit at `start` seconds: a pitch-swept sine with a noise share, decaying.
    void hit(double start, double hz, double sweep, double decaySec, double noiseShare, double gain, double pan) {
        const long first = static_cast<long>(start * rate);
        const long length = std::min<long>(frames - first, static_cast<long>(decaySec * 6 * rate));
        double phase = 0.0;
        for (long n = 0; n < length; ++n) {
            const double t = static_cast<double>(n) / rate;
            const double envelope = std::exp(-t / decaySec);
            phase += (hz + sweep * std::exp(-t / 0.02)) / rate;
            const double tone = std::sin(TWO_PI * phase);
            add(first + n, gain * envelope * ((1.0 - noiseShare) * tone + noiseShare * noise()), pan);
        }
    }
};

void orchestral(Music& m) {
    const int chords[4][4] = {{48, 55, 64, 67}, {45, 52, 60, 69}, {41, 53, 60, 65}, {43, 55, 62, 71}};
    const double chordSec = 2.5;
    for (long i = 0; i < m.frames; ++i) {
        const double t = m.time(i);
        const int chord = static_cast<int>(t / chordSec) % 4;
        const double within = std::fmod(t, chordSec);
        const double swell = std::min(1.0, within / 0.4) * (0.7 + 0.3 * std::sin(TWO_PI * 0.3 * t));
        for (int v = 0; v < 4; ++v) {
            const double hz = midiHz(chords[chord][v]) * (1.0 + 0.003 * std::sin(TWO_PI * 5.2 * t + v));
            m.add(i, 0.22 * swell * 0.6 * saw(hz * t), -0.6 + 0.4 * v);
        }
    }
    for (double start = 0.0; start < m.frames / static_cast<double>(m.rate); start += 2.5) {
        m.hit(start, 62.0, 20.0, 0.35, 0.25, 0.9, 0.0);  // timpani on each chord
        m.hit(start + 1.25, 3500.0, 0.0, 0.08, 0.9, 0.35, 0.5);  // cymbal-like accent
    }
}

void rock(Music& m) {
    const double beat = 0.5;  // 120 bpm
    const int roots[4] = {40, 40, 43, 45};
    for (long i = 0; i < m.frames; ++i) {
        const double t = m.time(i);
        const int root = roots[static_cast<int>(t / (4 * beat)) % 4];
        double guitar = 0.0;
        for (int interval : {0, 7, 12}) guitar += 0.6 * saw(midiHz(root + interval) * t * 1.002);
        const double driven = std::tanh(6.0 * guitar);
        m.add(i, 0.30 * driven, -0.5);
        m.add(i, 0.30 * std::tanh(6.0 * guitar * 0.97), 0.5);
        m.add(i, 0.2 * saw(midiHz(root - 12) * t), 0.0);  // bass
    }
    for (double start = 0.0; start < m.frames / static_cast<double>(m.rate); start += beat) {
        const int n = static_cast<int>(start / beat + 0.5);
        if (n % 2 == 0) m.hit(start, 55.0, 90.0, 0.12, 0.05, 1.1, 0.0);  // kick
        else m.hit(start, 190.0, 0.0, 0.09, 0.7, 0.8, 0.1);             // snare
        m.hit(start, 8000.0, 0.0, 0.03, 1.0, 0.25, 0.4);                // hats on eighths
        m.hit(start + beat / 2, 8000.0, 0.0, 0.03, 1.0, 0.2, 0.4);
    }
}

void electronic(Music& m) {
    const double beat = 60.0 / 128.0;
    const int roots[4] = {45, 45, 41, 43};
    for (long i = 0; i < m.frames; ++i) {
        const double t = m.time(i);
        const int root = roots[static_cast<int>(t / (4 * beat)) % 4];
        const double inBeat = std::fmod(t, beat) / beat;
        const double pump = 0.35 + 0.65 * std::min(1.0, inBeat * 2.5);  // side-chained to the kick
        double pad = 0.0;
        for (int d = -3; d <= 3; ++d) {
            for (int interval : {12, 19, 24}) pad += 0.6 * saw(midiHz(root + interval) * t * (1.0 + 0.004 * d) + 0.13 * d);
        }
        m.add(i, 0.06 * pump * pad, std::sin(TWO_PI * 0.25 * t) * 0.6);
        const double eighth = std::fmod(t, beat / 2) / (beat / 2);
        const double bass = std::sin(TWO_PI * midiHz(root - 12) * t) > 0 ? 1.0 : -1.0;  // square
        m.add(i, 0.28 * pump * bass * std::exp(-3.0 * eighth), 0.0);
    }
    for (double start = 0.0; start < m.frames / static_cast<double>(m.rate); start += beat) {
        m.hit(start, 50.0, 120.0, 0.15, 0.02, 1.2, 0.0);  // four on the floor
        m.hit(start + beat / 2, 11000.0, 0.0, 0.02, 1.0, 0.35, -0.3);  // open hats, off-beat
        m.hit(start + beat / 4, 12000.0, 0.0, 0.01, 1.0, 0.2, 0.3);
        const int n = static_cast<int>(start / beat + 0.5);
        if (n % 2 == 1) m.hit(start, 1200.0, 0.0, 0.05, 0.85, 0.7, 0.0);  // clap
    }
}

// One second-order Butterworth low-pass (the bilinear-transform design of the Audio EQ Cookbook)
// over one channel of interleaved stereo.
void lowPass(std::vector<float>& interleaved, int channel, int rate, double cutoffHz) {
    const double w = TWO_PI * cutoffHz / rate;
    const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - std::cos(w)) / 2.0 / a0, b1 = (1.0 - std::cos(w)) / a0, b2 = b0;
    const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size(); i += 2) {
        const double x = interleaved[i];
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        interleaved[i] = static_cast<float>(y);
    }
}

double libebur128TruePeakDB(const std::vector<float>& interleaved, int rate) {
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, interleaved.data(), interleaved.size() / 2);
    double peak = 0.0;
    for (unsigned c = 0; c < 2; ++c) {
        double channel = 0.0;
        ebur128_true_peak(state, c, &channel);
        peak = std::max(peak, channel);
    }
    ebur128_destroy(&state);
    return 20.0 * std::log10(peak);
}

}  // namespace lossy_test_music

const char* musicKindName(MusicKind kind) {
    switch (kind) {
        case MusicKind::orchestral: return "orchestral";
        case MusicKind::rock: return "rock";
        case MusicKind::electronic: return "electronic";
    }
    return "";
}

void writeMusicMaster(const std::string& path, MusicKind kind, int rate, double seconds, double truePeakDB) {
    lossy_test_music::Music m(rate, seconds);
    switch (kind) {
        case MusicKind::orchestral: lossy_test_music::orchestral(m); break;
        case MusicKind::rock: lossy_test_music::rock(m); break;
        case MusicKind::electronic: lossy_test_music::electronic(m); break;
    }
    // A master's limiting: every sample through a soft clipper, so the loud passages crowd the
    // ceiling as a finished master's do.
    double peak = 1e-9;
    for (long i = 0; i < m.frames; ++i) {
        peak = std::max({peak, std::abs(m.left[static_cast<std::size_t>(i)]), std::abs(m.right[static_cast<std::size_t>(i)])});
    }
    const double drive = kind == MusicKind::orchestral ? 1.5 : kind == MusicKind::rock ? 3.0 : 4.0;
    std::vector<float> interleaved(static_cast<std::size_t>(m.frames) * 2);
    for (long i = 0; i < m.frames; ++i) {
        const auto index = static_cast<std::size_t>(i);
        interleaved[2 * index] = static_cast<float>(std::tanh(drive * m.left[index] / peak) / std::tanh(drive));
        interleaved[2 * index + 1] = static_cast<float>(std::tanh(drive * m.right[index] / peak) / std::tanh(drive));
    }
    // The clipper's harmonics folded past half the rate would be read differently by every
    // true-peak meter; a finished master is band-limited, so a 4th-order low-pass at 16 kHz.
    for (int channel = 0; channel < 2; ++channel) {
        for (int stage = 0; stage < 2; ++stage) lossy_test_music::lowPass(interleaved, channel, rate, 16000.0);
    }
    // Twice: the 24-bit rounding and the first scaling move the peak a little.
    for (int pass = 0; pass < 2; ++pass) {
        const double scale = std::pow(10.0, (truePeakDB - lossy_test_music::libebur128TruePeakDB(interleaved, rate)) / 20.0);
        for (float& sample : interleaved) sample = static_cast<float>(sample * scale);
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    sf_writef_float(file, interleaved.data(), m.frames);
    sf_close(file);
}

double ffmpegTruePeakDB(const std::string& path) {
    bridge::ChildProcessSpec spec;
    spec.program = ffmpegPath();
    spec.arguments = {"-nostdin", "-hide_banner", "-nostats", "-i", "file:" + path,
                      "-af", "ebur128=peak=true", "-f", "null", "-"};
    spec.environment = bridge::childEnvironment("");
    spec.standardOutput = bridge::ChildStream::nullDevice();
    spec.standardError = bridge::ChildStream::pipe();
    const auto child = bridge::ChildProcess::start(spec);
    const std::string log = child->readStandardErrorToEnd();
    if (!child->wait().success()) throw std::runtime_error("ffmpeg ebur128 failed on " + path);
    std::smatch match;
    static const std::regex peakLine(R"(True peak:\s*\n\s*Peak:\s*(-?[0-9.]+|-inf) dBFS)");
    if (!std::regex_search(log, match, peakLine)) throw std::runtime_error("no true peak in: " + log);
    const std::string number = match[1];
    if (number == "-inf") return -std::numeric_limits<double>::infinity();
    double value = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

}  // namespace velmar::exporting::test
