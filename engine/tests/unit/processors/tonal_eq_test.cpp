#include "processors/tonal_eq.h"

#include <gtest/gtest.h>

#include "unit/dsp/test_signals.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "core/engine_error.h"
#include "dsp/biquad.h"
#include "dsp/iir_filter.h"
#include "dsp/linear_phase.h"

namespace velmar::dsp {
namespace tonal_eq_test {

using test_signals::noise;

AudioBuffer stereo_noise(std::size_t n) {
    AudioBuffer x(2, n);
    x[0] = noise(n, 11);
    x[1] = noise(n, 12);
    return x;
}

EqBand band(const char* kind, double freq, double gain, double q = 0.707, const char* scope = "stereo",
            bool linear = false) {
    EqBand b;
    b.kind = kind;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.scope = scope;
    b.linear_phase = linear;
    return b;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// Direct form I of one section from zero state, the plain difference equation.
std::vector<double> direct_form(const SosSection& s, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        y[n] = s[0] * x[n] + s[1] * x1 + s[2] * x2 - s[4] * y1 - s[5] * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

std::vector<double> direct_form(const char* kind, double fs, double freq, double gain, double q,
                                const std::vector<double>& x) {
    return direct_form(biquad_section(biquad(kind, fs, freq, gain, q)), x);
}

TEST(TonalEq, EmptyBandListReturnsTheInputItself) {
    AudioBuffer x = stereo_noise(1000);
    const double* data = x[0].data();
    const AudioBuffer y = apply_eq(std::move(x), 44100, std::vector<EqBand>{});
    EXPECT_EQ(y[0].data(), data);
}

TEST(TonalEq, ZeroDbAndDisabledBandsReturnTheInput) {
    const AudioBuffer x = stereo_noise(4000);
    auto disabled = band("lowpass", 1000, 0);
    disabled.enabled = false;
    // Minimum phase: no sections at all, so bit-identical.
    for (const auto& bands : {std::vector<EqBand>{band("peak", 1000, 0.0)}, std::vector<EqBand>{band("peak", 1000, 0.0005)},
                              std::vector<EqBand>{band("lowshelf", 100, -0.0009, 0.707, "side")}, std::vector<EqBand>{disabled}}) {
        const AudioBuffer y = apply_eq(x, 44100, bands);
        EXPECT_EQ(y[0], x[0]);
        EXPECT_EQ(y[1], x[1]);
    }
    // Linear phase: a centred unit impulse, equal up to rounding.
    disabled.linear_phase = true;
    for (const auto& bands : {std::vector<EqBand>{band("peak", 1000, 0.0, 1, "stereo", true)}, std::vector<EqBand>{disabled}}) {
        const AudioBuffer y = apply_eq(x, 44100, bands);
        EXPECT_LT(max_diff(y[0], x[0]), 1e-13);
        EXPECT_LT(max_diff(y[1], x[1]), 1e-13);
    }
}

TEST(TonalEq, HighpassAndLowpassApplyAtAnyGain) {
    const AudioBuffer x = stereo_noise(2000);
    const auto y = apply_eq(x, 44100, std::vector<EqBand>{band("highpass", 200, 0)});
    for (std::size_t c = 0; c < 2; ++c) EXPECT_LT(max_diff(y[c], direct_form("highpass", 44100, 200, 0, 0.707, x[c])), 1e-12);
}

TEST(TonalEq, MinimumPhaseBandsFilterTheirScope) {
    // Stereo bands filter both channels, then the mid band the mid (L + R) / 2 and the side
    // band the side (L - R) / 2 signal; scope names in any case. Expected: each band as its
    // own difference equation on the signal of its scope.
    const AudioBuffer x = stereo_noise(3000);
    const std::vector<EqBand> bands{band("peak", 1000, 4, 2), band("lowshelf", 90, -3, 0.707, "MID"),
                                    band("highshelf", 9000, 2), band("peak", 3000, -6, 3, "Side"),
                                    band("peak", 500, 5, 1, "both")};
    const AudioBuffer y = apply_eq(x, 48000, bands);
    const auto stereo = [&](const std::vector<double>& v) {
        return direct_form("highshelf", 48000, 9000, 2, 0.707, direct_form("peak", 48000, 1000, 4, 2, v));
    };
    const auto l = stereo(x[0]), r = stereo(x[1]);
    std::vector<double> mid(l.size()), side(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
        mid[i] = (l[i] + r[i]) / 2.0;
        side[i] = (l[i] - r[i]) / 2.0;
    }
    mid = direct_form("lowshelf", 48000, 90, -3, 0.707, mid);
    side = direct_form("peak", 48000, 3000, -6, 3, side);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(y[0][i], mid[i] + side[i], 1e-12) << i;
        ASSERT_NEAR(y[1][i], mid[i] - side[i], 1e-12) << i;
    }
}

TEST(TonalEq, EachChannelAndEachOfMidAndSideComesOutAsFilteredAlone) {
    // The two channels (and mid and side) are filtered at once: each must come out bit for bit
    // as the one-channel filter gives it, whatever the other channel holds, over a song long
    // enough for the mid/side conversions to be cut into pieces.
    const std::size_t n = 300007;
    const AudioBuffer x = stereo_noise(n);
    const std::vector<EqBand> stereo{band("peak", 1000, 4, 2), band("highshelf", 9000, 2)};
    const std::vector<EqBand> ms{band("peak", 1000, 4, 2), band("lowshelf", 90, -3, 0.707, "mid"),
                                 band("peak", 3000, -6, 3, "side")};
    const auto cascade = [](std::initializer_list<SosSection> sections) { return std::vector<SosSection>(sections); };
    const SosSection peak = biquad_section(biquad("peak", 44100, 1000, 4, 2));

    const AudioBuffer ys = apply_eq(x, 44100, stereo);
    const auto both = cascade({peak, biquad_section(biquad("highshelf", 44100, 9000, 2, 0.707))});
    EXPECT_EQ(ys[0], sosfilt(both, x[0]));
    EXPECT_EQ(ys[1], sosfilt(both, x[1]));

    const AudioBuffer ym = apply_eq(x, 44100, ms);
    const auto l = sosfilt(cascade({peak}), x[0]), r = sosfilt(cascade({peak}), x[1]);
    std::vector<double> mid(n), side(n);
    for (std::size_t i = 0; i < n; ++i) {
        mid[i] = (l[i] + r[i]) / 2.0;
        side[i] = (l[i] - r[i]) / 2.0;
    }
    mid = sosfilt(cascade({biquad_section(biquad("lowshelf", 44100, 90, -3, 0.707))}), mid);
    side = sosfilt(cascade({biquad_section(biquad("peak", 44100, 3000, -6, 3))}), side);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(ym[0][i], mid[i] + side[i]) << i;
        ASSERT_EQ(ym[1][i], mid[i] - side[i]) << i;
    }

    // Linear phase, stereo kernel and mid/side kernels: each signal as the kernel filters it alone.
    const std::vector<EqBand> lin{band("peak", 1000, 6, 1, "stereo", true), band("lowshelf", 200, -6, 0.707, "side", true)};
    const AudioBuffer short_x = stereo_noise(20000);
    const AudioBuffer yl = apply_eq(short_x, 44100, lin);
    const auto mid_kernel = linear_phase_eq_kernel(44100, std::vector<EqBand>{lin[0]});
    const auto side_kernel = linear_phase_eq_kernel(44100, lin);
    std::vector<double> m(20000), s(20000);
    for (std::size_t i = 0; i < m.size(); ++i) {
        m[i] = (short_x[0][i] + short_x[1][i]) / 2.0;
        s[i] = (short_x[0][i] - short_x[1][i]) / 2.0;
    }
    m = linear_phase_filter(m, mid_kernel);
    s = linear_phase_filter(s, side_kernel);
    for (std::size_t i = 0; i < m.size(); ++i) {
        ASSERT_EQ(yl[0][i], m[i] + s[i]) << i;
        ASSERT_EQ(yl[1][i], m[i] - s[i]) << i;
    }
    const AudioBuffer yk = apply_eq(short_x, 44100, std::vector<EqBand>{lin[0]});
    EXPECT_EQ(yk[0], linear_phase_filter(short_x[0], mid_kernel));
    EXPECT_EQ(yk[1], linear_phase_filter(short_x[1], mid_kernel));
}

TEST(TonalEq, LongCascadesComeOutAsOnePassOverTheWholeSong) {
    // Cascades longer than the four sections that run side by side, on a song of several
    // blocks with a ragged end: the stereo cascade of both channels and the mid and side
    // cascades run block by block at once, and each must still give one whole-channel pass.
    const std::size_t n = 2 * 65536 + 30011;
    const AudioBuffer x = stereo_noise(n);
    const std::vector<EqBand> stereo{band("highpass", 30, 0),      band("peak", 300, -2, 1),
                                     band("peak", 1500, 1.5, 1),   band("peak", 3000, 2, 1.5),
                                     band("peak", 5000, -1.5, 2),  band("highshelf", 10000, 2)};
    const std::vector<EqBand> mid_bands{band("lowshelf", 100, -2, 0.707, "mid"), band("peak", 200, 1, 1, "mid"),
                                        band("peak", 400, -1, 1, "mid"),         band("peak", 800, 2, 2, "mid"),
                                        band("peak", 2500, -3, 1, "mid")};
    const std::vector<EqBand> side_bands{band("highshelf", 6000, 3, 0.707, "side")};
    const auto sections = [](const std::vector<EqBand>& bands) {
        std::vector<SosSection> out;
        for (const EqBand& b : bands) out.push_back(biquad_section(biquad(b.kind, 44100, b.freq, b.gain, b.q)));
        return out;
    };
    std::vector<EqBand> all = stereo;
    all.insert(all.end(), mid_bands.begin(), mid_bands.end());
    all.insert(all.end(), side_bands.begin(), side_bands.end());

    EXPECT_EQ(apply_eq(x, 44100, stereo)[1], sosfilt(sections(stereo), x[1]));
    const AudioBuffer y = apply_eq(x, 44100, all);
    const auto l = sosfilt(sections(stereo), x[0]), r = sosfilt(sections(stereo), x[1]);
    std::vector<double> mid(n), side(n);
    for (std::size_t i = 0; i < n; ++i) {
        mid[i] = (l[i] + r[i]) / 2.0;
        side[i] = (l[i] - r[i]) / 2.0;
    }
    mid = sosfilt(sections(mid_bands), mid);
    side = sosfilt(sections(side_bands), side);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(y[0][i], mid[i] + side[i]) << i;
        ASSERT_EQ(y[1][i], mid[i] - side[i]) << i;
    }
}

TEST(TonalEq, MidBandOnOneChannelIgnoredWhenMinimumAppliedWhenLinear) {
    AudioBuffer mono(1, 3000);
    mono[0] = noise(3000, 3);
    const auto min_y = apply_eq(mono, 44100, std::vector<EqBand>{band("peak", 1000, 6, 1, "mid")});
    EXPECT_EQ(min_y[0], mono[0]);
    const auto lin_y = apply_eq(mono, 44100, std::vector<EqBand>{band("peak", 1000, 6, 1, "mid", true)});
    ASSERT_EQ(lin_y.channel_count(), 1u);
    EXPECT_GT(max_diff(lin_y[0], mono[0]), 0.01);
}

TEST(TonalEq, LinearStereoBandsShareOneKernelSideBandSwitchesToMidSide) {
    // Stereo bands only: each channel's impulse response is the one designed kernel, centred.
    const std::vector<EqBand> stereo_only{band("peak", 1000, 6, 1, "stereo", true), band("highshelf", 6000, -3, 0.707, "stereo", true)};
    const auto k = linear_phase_eq_kernel(44100, stereo_only);
    const std::size_t half = k.size() / 2, n = k.size() + 2000, at = n / 2;
    AudioBuffer impulse(2, n);
    impulse[0][at] = 1.0;
    impulse[1][at] = -0.5;
    const auto y = apply_eq(impulse, 44100, stereo_only);
    for (std::size_t i = 0; i < n; ++i) {
        const double want = i + half >= at && i <= at + half ? k[i + half - at] : 0.0;
        ASSERT_NEAR(y[0][i], want, 1e-12) << i;
        ASSERT_NEAR(y[1][i], -0.5 * want, 1e-12) << i;
    }

    // A side-only cut: a centred (L == R) signal passes untouched, an anti-phase one is cut.
    auto with_side = stereo_only;
    with_side.push_back(band("lowshelf", 200, -12, 0.707, "side", true));
    AudioBuffer centred(2, 6000), anti(2, 6000);
    centred[0] = centred[1] = noise(6000, 4);
    anti[0] = noise(6000, 5);
    anti[1] = anti[0];
    for (double& v : anti[1]) v = -v;
    const auto yc = apply_eq(centred, 44100, with_side);
    const auto ref = apply_eq(centred, 44100, stereo_only);
    EXPECT_LT(max_diff(yc[0], ref[0]), 1e-12);
    const auto ya = apply_eq(anti, 44100, with_side);
    const auto ra = apply_eq(anti, 44100, stereo_only);
    EXPECT_GT(max_diff(ya[0], ra[0]), 0.01);
}

TEST(TonalEq, MinimumBandsRunBeforeLinearBands) {
    // The order shows at the end of the song, where the centred linear-phase kernel reaches
    // past the last frame. An impulse on the last frame through a high-pass biquad first
    // leaves only its first coefficient b0 = (1 + cos w0) / 2 / (1 + alpha) inside the song,
    // so the result is b0 times the linear-phase band alone. The other order would run the
    // biquad over the kernel's leading half instead.
    const std::size_t n = 3000;
    AudioBuffer x(2, n);
    x[0][n - 1] = 1.0;
    x[1][n - 1] = -0.5;
    const EqBand linear = band("peak", 2000, 3, 1, "stereo", true);
    const std::vector<EqBand> bands{linear, band("highpass", 200, 0)};
    const auto y = apply_eq(x, 44100, bands);
    const auto linear_only = apply_eq(x, 44100, std::vector<EqBand>{linear});
    const double w0 = 2.0 * std::numbers::pi * 200.0 / 44100.0;
    const double b0 = (1.0 + std::cos(w0)) / 2.0 / (1.0 + std::sin(w0) / (2.0 * 0.707));
    for (std::size_t c = 0; c < 2; ++c) {
        double energy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(y[c][i], b0 * linear_only[c][i], 1e-12) << c << " " << i;
            energy += linear_only[c][i] * linear_only[c][i];
        }
        EXPECT_GT(energy, 0.1) << c;  // the kernel's leading half lies inside the song
    }
}

TEST(TonalEq, LiveQualityKernelLengthFollowsTheRevision) {
    // The impulse response of the live preview is the designed kernel of that length, centred
    // on the impulse, and nothing outside it.
    const std::size_t n = 70000, at = 35000;
    AudioBuffer x(2, n);
    x[0][at] = 1.0;
    const std::vector<EqBand> bands{band("peak", 300, 5, 4, "stereo", true)};
    struct Case { double fs; int revision; std::size_t taps; };
    for (const Case c : {Case{22050, 1, 8193}, Case{22050, 2, 4097}, Case{44100, 3, 8193}, Case{96000, 2, 16385},
                         Case{192000, 2, 32769}}) {
        const auto y = apply_eq(x, c.fs, bands, "live", c.revision);
        const auto k = linear_phase_eq_kernel(c.fs, bands, c.taps, c.revision < 2 ? 32768 : 4 * (c.taps - 1));
        ASSERT_EQ(k.size(), c.taps);
        const std::size_t half = c.taps / 2;
        for (std::size_t i = 0; i < n; ++i) {
            const bool inside = i + half >= at && i <= at + half;
            const double want = inside ? k[i + half - at] : 0.0;
            ASSERT_NEAR(y[0][i], want, 1e-12) << c.fs << " rev " << c.revision << " at " << i;
        }
    }
}

TEST(TonalEq, KernelLongerThanTheSongKeepsTheSongLength) {
    AudioBuffer x(2, 44100);
    x[0][22050] = 1.0;
    x[1][100] = 0.5;
    const auto y = apply_eq(x, 44100, std::vector<EqBand>{band("peak", 20, 6, 100, "stereo", true)});
    ASSERT_EQ(y.frames(), 44100u);
    // Partitioned path, still centred: the impulse stays the peak.
    std::size_t peak = 0;
    for (std::size_t i = 0; i < y.frames(); ++i) if (std::abs(y[0][i]) > std::abs(y[0][peak])) peak = i;
    EXPECT_EQ(peak, 22050u);
}

TEST(TonalEq, BadBandsFail) {
    const AudioBuffer x = stereo_noise(100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string bounds = "EQ sample rate and parameters must be finite, with a positive sample rate";
    struct Case {
        double fs;
        EqBand band;
        std::string message;
    };
    for (bool linear : {false, true}) {
        const Case cases[] = {
            {44100, band("peak", 1000, nan, 1, "stereo", linear), bounds},
            {0, band("lowpass", 1000, 0, 1, "stereo", linear), bounds},
            {44100, band("tilt", 1000, 3, 1, "stereo", linear), "unknown biquad kind 'tilt'"},
        };
        for (const Case& c : cases) {
            try {
                apply_eq(x, c.fs, std::vector<EqBand>{c.band});
                ADD_FAILURE() << c.band.kind << " linear " << linear;
            } catch (const EngineError& e) {
                EXPECT_EQ(e.message(), c.message) << c.band.kind << " linear " << linear;
            }
        }
    }
}

}  // namespace
}  // namespace velmar::dsp
