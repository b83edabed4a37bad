// velmar-audio-compare RECORDING EXPORT PLAYED_SEC: holds what a sound server's monitor recorded
// while the program played against the export of the same state, both WAV files at one sample
// rate. The recording holds silence, then the played passage from the song's start, then silence
// again (the pause); PLAYED_SEC is how long the player was told to play (the time between the two
// key presses). Checks, each printed with its figure:
//   - the played passage lasts PLAYED_SEC (within 0.6 s) and the recording after it is digital
//     silence for at least half a second: the pause stopped the sound;
//   - every half second of the passage lines up with the export (cross-correlation of the mono
//     sums) where the first did, within 1 ms, and matches its waveform (normalised correlation at
//     least 0.9): played at the right speed, with no dropout and nothing skipped;
//   - the frequency scale that best maps the recording's long-term spectrum onto the export's is
//     1 within 0.3 %: no pitch change (a song played at another device rate unconverted is off by
//     the ratio of the two rates, 8.8 % for 48 against 44.1 kHz);
//   - the third-octave band levels from 63 Hz to 12.5 kHz within 1.5 dB of the export's;
//   - the short-term loudness (libebur128) at every whole second of the passage within 0.5 LU.
// Exits 0 when all hold, 1 when one fails, 2 on a wrong command line or an unreadable file.
// Test tool: libsndfile, FFTW and libebur128, as the project's own tests use them.
#include <ebur128.h>
#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Audio {
    int rate = 0;
    std::vector<float> left;
    std::vector<float> right;
    size_t frames() const { return left.size(); }
};

std::optional<Audio> readAudio(const char* path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "velmar-audio-compare: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return std::nullopt;
    }
    if (info.channels != 2) {
        std::fprintf(stderr, "velmar-audio-compare: %s has %d channels, not 2\n", path, info.channels);
        sf_close(file);
        return std::nullopt;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * 2);
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    Audio audio;
    audio.rate = info.samplerate;
    audio.left.resize(static_cast<size_t>(got));
    audio.right.resize(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        audio.left[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(2 * i)];
        audio.right[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(2 * i + 1)];
    }
    return audio;
}

std::vector<double> monoSum(const Audio& audio) {
    std::vector<double> mono(audio.frames());
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (double(audio.left[i]) + double(audio.right[i]));
    return mono;
}

size_t nextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

struct Match {
    long offset = 0;     // the recording's frame that holds the export's frame 0
    double correlation = 0.0;
};

// Where the recording's frames [from, from + width) sit in the export, searched within `reach`
// frames either side of `guess` (the recording frame taken for the export's frame 0).
Match align(const std::vector<double>& recording, const std::vector<double>& exported, long from, long width,
            long guess, long reach) {
    const long exportFrom = std::max(0L, from - guess - reach);
    const long exportEnd = std::min(static_cast<long>(exported.size()), from - guess + reach + width);
    const long span = exportEnd - exportFrom;
    if (span < width || from + width > static_cast<long>(recording.size())) return {};
    const size_t n = nextPowerOfTwo(static_cast<size_t>(span + width));
    std::vector<double> a(n, 0.0), b(n, 0.0), product(n, 0.0);
    std::copy(recording.begin() + from, recording.begin() + from + width, a.begin());
    std::copy(exported.begin() + exportFrom, exported.begin() + exportEnd, b.begin());
    std::vector<fftw_complex> fa(n / 2 + 1), fb(n / 2 + 1);
    fftw_plan pa = fftw_plan_dft_r2c_1d(static_cast<int>(n), a.data(), fa.data(), FFTW_ESTIMATE);
    fftw_plan pb = fftw_plan_dft_r2c_1d(static_cast<int>(n), b.data(), fb.data(), FFTW_ESTIMATE);
    fftw_execute(pa);
    fftw_execute(pb);
    for (size_t k = 0; k < fa.size(); ++k) {
        // conj(A) * B: the correlation sum_k a[k] b[k + j].
        const double re = fa[k][0] * fb[k][0] + fa[k][1] * fb[k][1];
        const double im = fa[k][0] * fb[k][1] - fa[k][1] * fb[k][0];
        fa[k][0] = re;
        fa[k][1] = im;
    }
    fftw_plan back = fftw_plan_dft_c2r_1d(static_cast<int>(n), fa.data(), product.data(), FFTW_ESTIMATE);
    fftw_execute(back);
    fftw_destroy_plan(pa);
    fftw_destroy_plan(pb);
    fftw_destroy_plan(back);
    long best = 0;
    for (long j = 0; j + width <= span; ++j) {
        if (product[static_cast<size_t>(j)] > product[static_cast<size_t>(best)]) best = j;
    }
    double energyA = 0.0, energyB = 0.0;
    for (long k = 0; k < width; ++k) {
        energyA += a[static_cast<size_t>(k)] * a[static_cast<size_t>(k)];
        energyB += b[static_cast<size_t>(best + k)] * b[static_cast<size_t>(best + k)];
    }
    Match match;
    match.offset = from - (exportFrom + best);
    match.correlation = product[static_cast<size_t>(best)] / static_cast<double>(n) / std::sqrt(energyA * energyB);
    return match;
}

constexpr size_t SPECTRUM_SIZE = 8192;

// The mean power spectrum (Hann windows, half overlapping) of frames [from, from + count).
std::vector<double> powerSpectrum(const std::vector<double>& mono, long from, long count) {
    std::vector<double> window(SPECTRUM_SIZE), frame(SPECTRUM_SIZE), power(SPECTRUM_SIZE / 2 + 1, 0.0);
    for (size_t i = 0; i < SPECTRUM_SIZE; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(SPECTRUM_SIZE));
    }
    std::vector<fftw_complex> bins(SPECTRUM_SIZE / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(SPECTRUM_SIZE), frame.data(), bins.data(), FFTW_ESTIMATE);
    int frames = 0;
    for (long start = from; start + static_cast<long>(SPECTRUM_SIZE) <= from + count; start += SPECTRUM_SIZE / 2) {
        for (size_t i = 0; i < SPECTRUM_SIZE; ++i) frame[i] = mono[static_cast<size_t>(start) + i] * window[i];
        fftw_execute(plan);
        for (size_t k = 0; k < bins.size(); ++k) power[k] += bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
        ++frames;
    }
    fftw_destroy_plan(plan);
    for (double& p : power) p /= std::max(frames, 1);
    return power;
}

double levelAt(const std::vector<double>& power, double bin) {
    const size_t low = static_cast<size_t>(bin);
    if (low + 1 >= power.size()) return 10.0 * std::log10(power.back() + 1e-30);
    const double t = bin - static_cast<double>(low);
    return 10.0 * std::log10((1.0 - t) * power[low] + t * power[low + 1] + 1e-30);
}

// The scale s for which the recording's level at s·f best follows the export's at f (Pearson
// correlation of the dB spectra over 80 Hz .. 8 kHz), searched over 0.85 .. 1.15.
double bestFrequencyScale(const std::vector<double>& recorded, const std::vector<double>& exported, int rate) {
    const double binHz = static_cast<double>(rate) / static_cast<double>(SPECTRUM_SIZE);
    const size_t first = static_cast<size_t>(80.0 / binHz), last = static_cast<size_t>(8000.0 / binHz);
    double bestScale = 1.0, bestScore = -2.0;
    for (int step = -300; step <= 300; ++step) {
        const double scale = 1.0 + 0.0005 * step;
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        const double count = static_cast<double>(last - first);
        for (size_t k = first; k < last; ++k) {
            const double x = 10.0 * std::log10(exported[k] + 1e-30);
            const double y = levelAt(recorded, static_cast<double>(k) * scale);
            sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
        }
        const double score = (sxy - sx * sy / count) / std::sqrt((sxx - sx * sx / count) * (syy - sy * sy / count));
        if (score > bestScore) bestScore = score, bestScale = scale;
    }
    return bestScale;
}

double bandLevel(const std::vector<double>& power, int rate, double centreHz) {
    const double binHz = static_cast<double>(rate) / static_cast<double>(SPECTRUM_SIZE);
    const double edge = std::pow(2.0, 1.0 / 6.0);
    double sum = 0.0;
    for (size_t k = 1; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f >= centreHz / edge && f < centreHz * edge) sum += power[k];
    }
    return 10.0 * std::log10(sum + 1e-30);
}

// Short-term loudness (3 s window) at each whole second 3 .. seconds of frames [from, ...).
std::vector<double> shortTermLoudness(const Audio& audio, long from, int seconds) {
    std::vector<double> readings;
    ebur128_state* meter = ebur128_init(2, static_cast<unsigned long>(audio.rate), EBUR128_MODE_S);
    if (meter == nullptr) return readings;
    std::vector<float> second(static_cast<size_t>(audio.rate) * 2);
    for (int s = 1; s <= seconds; ++s) {
        for (int i = 0; i < audio.rate; ++i) {
            const size_t at = static_cast<size_t>(from + static_cast<long>(s - 1) * audio.rate + i);
            second[static_cast<size_t>(2 * i)] = at < audio.frames() ? audio.left[at] : 0.0f;
            second[static_cast<size_t>(2 * i + 1)] = at < audio.frames() ? audio.right[at] : 0.0f;
        }
        ebur128_add_frames_float(meter, second.data(), static_cast<size_t>(audio.rate));
        double loudness = 0.0;
        if (s >= 3 && ebur128_loudness_shortterm(meter, &loudness) == EBUR128_SUCCESS) readings.push_back(loudness);
    }
    ebur128_destroy(&meter);
    return readings;
}

int failures = 0;

void check(bool ok, const std::string& line) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", line.c_str());
    if (!ok) ++failures;
}

std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmar-audio-compare RECORDING EXPORT PLAYED_SEC\n");
        return 2;
    }
    char* end = nullptr;
    const double told = std::strtod(argv[3], &end);
    if (end == argv[3] || *end != '\0' || !(told > 4.0)) {
        std::fprintf(stderr, "velmar-audio-compare: PLAYED_SEC must be a number above 4\n");
        return 2;
    }
    const std::optional<Audio> recording = readAudio(argv[1]);
    const std::optional<Audio> exported = readAudio(argv[2]);
    if (!recording || !exported) return 2;
    if (recording->rate != exported->rate) {
        std::fprintf(stderr, "velmar-audio-compare: the recording is at %d Hz, the export at %d Hz\n", recording->rate,
                     exported->rate);
        return 2;
    }
    const int rate = recording->rate;

    // Silence is below -100 dBFS: the sound server's monitor holds exact zeros while nothing plays.
    constexpr float SILENCE = 1e-5f;
    const auto audible = [&](size_t i) {
        return std::fabs(recording->left[i]) > SILENCE || std::fabs(recording->right[i]) > SILENCE;
    };
    long first = -1, last = -1;
    for (size_t i = 0; i < recording->frames(); ++i) {
        if (audible(i)) {
            if (first < 0) first = static_cast<long>(i);
            last = static_cast<long>(i);
        }
    }
    if (first < 0) {
        check(false, "the recording is silent: nothing reached the sound server");
        return 1;
    }

    const std::vector<double> recordedMono = monoSum(*recording);
    const std::vector<double> exportedMono = monoSum(*exported);
    // The export's frame 0 in the recording, found on the passage's second half-second (the
    // player starts from a short silence and a ramp).
    const Match start = align(recordedMono, exportedMono, first + rate / 2, rate, first, rate / 2);
    const double played = static_cast<double>(last + 1 - start.offset) / rate;
    check(std::fabs(played - told) <= 0.6,
          format("played %.2f s of the song for %.2f s between play and pause", played, told));
    const double tail = static_cast<double>(static_cast<long>(recording->frames()) - 1 - last) / rate;
    check(tail >= 0.5, format("%.2f s of digital silence recorded after the pause (at least 0.5 s)", tail));

    // Every half second of the passage found again in the export, near where the last one was: a
    // dropout (the server played silence while the program was late) moves the rest of the
    // recording later, a skip earlier; a wrong playback rate drifts from window to window.
    const long half = rate / 2, tolerance = rate / 1000;
    long offset = start.offset;
    double lowest = start.correlation;
    std::string moves;
    for (long at = start.offset + half; at + 2 * half <= last; at += half) {
        const Match window = align(recordedMono, exportedMono, at, half, offset, half / 2);
        lowest = std::min(lowest, window.correlation);
        if (window.correlation >= 0.9 && std::labs(window.offset - offset) > tolerance) {
            moves += format(" %+.1f ms at %.1f s", 1000.0 * static_cast<double>(window.offset - offset) / rate,
                            static_cast<double>(at - start.offset) / rate);
            offset = window.offset;
        }
    }
    check(moves.empty(), moves.empty() ? std::string("every half second lines up with the export: no dropout")
                                       : "the recording moved against the export:" + moves);
    check(lowest >= 0.9, format("waveform correlation with the export at least %.3f in every half second "
                                "(at least 0.9)", lowest));

    const long spanFrames = static_cast<long>((std::floor(played) - 0.5) * rate);
    const std::vector<double> recordedPower = powerSpectrum(recordedMono, start.offset, spanFrames);
    const std::vector<double> exportedPower = powerSpectrum(exportedMono, 0, spanFrames);
    const double scale = bestFrequencyScale(recordedPower, exportedPower, rate);
    check(std::fabs(scale - 1.0) <= 0.003,
          format("the recording's spectrum matches the export's at frequency scale %.4f (1 within 0.003)", scale));
    double worstBand = 0.0, worstCentre = 0.0;
    for (int third = -14; third <= 9; ++third) {  // 63 Hz .. 12.5 kHz
        const double centre = 1000.0 * std::pow(2.0, third / 3.0);
        const double difference = bandLevel(recordedPower, rate, centre) - bandLevel(exportedPower, rate, centre);
        if (std::fabs(difference) > std::fabs(worstBand)) worstBand = difference, worstCentre = centre;
    }
    check(std::fabs(worstBand) <= 1.5,
          format("third-octave band levels within %.2f dB of the export's (worst at %.0f Hz; at most 1.5)", worstBand,
                 worstCentre));

    const int seconds = static_cast<int>(std::floor(played - 0.1));
    const std::vector<double> recordedLoudness = shortTermLoudness(*recording, start.offset, seconds);
    const std::vector<double> exportedLoudness = shortTermLoudness(*exported, 0, seconds);
    double worst = 0.0;
    std::string readings;
    for (size_t i = 0; i < std::min(recordedLoudness.size(), exportedLoudness.size()); ++i) {
        const double difference = recordedLoudness[i] - exportedLoudness[i];
        if (std::fabs(difference) > std::fabs(worst)) worst = difference;
        readings += format(" %.0f s %+.2f", static_cast<double>(i + 3), difference);
    }
    std::printf("short-term loudness, recorded minus exported (LU):%s\n", readings.c_str());
    check(!recordedLoudness.empty() && std::fabs(worst) <= 0.5,
          format("short-term loudness within %.2f LU of the export's at every second from 3 s (at most 0.5)", worst));
    return failures == 0 ? 0 : 1;
}
