#include "dsp/saturation_curves.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "dsp/biquad.h"

namespace velmar::dsp {

SaturationCurve saturation_curve_named(std::string_view name) {
    if (name == "soft") return SaturationCurve::soft;
    if (name == "iron") return SaturationCurve::iron;
    if (name == "hard") return SaturationCurve::hard;
    if (name == "warm") return SaturationCurve::warm;
    return SaturationCurve::firm;
}

std::vector<double> saturation_curve(std::span<const double> s, SaturationCurve curve) {
    std::vector<double> y(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) y[i] = saturation_curve(s[i], curve);
    return y;
}

std::vector<double> saturation_antiderivative(std::span<const double> s, SaturationCurve curve) {
    std::vector<double> y(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) y[i] = saturation_antiderivative(s[i], curve);
    return y;
}

std::vector<double> saturation_adaa(std::span<const double> x, SaturationCurve curve) {
    AdaaCurve adaa(curve);
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = adaa(x[i]);
    return y;
}

AudioBuffer saturation_adaa(const AudioBuffer& x, SaturationCurve curve) {
    AudioBuffer y;
    for (const auto& ch : x.channels) y.channels.push_back(saturation_adaa(ch, curve));
    return y;
}

const std::array<SaturateCharacter, 5> SATURATE_CHARACTERS = {{
    {"tape", 120.0, 9000.0, 0.02, 3.4, 0.9, 0.0, SaturationCurve::soft},
    {"tube", 80.0, 11000.0, 0.21, 2.7, 0.86, 0.0, SaturationCurve::firm},
    {"transformer", 40.0, 6000.0, 0.008, 5.0, 0.86, -1.5, SaturationCurve::iron},
    {"warm", 80.0, 8500.0, 0.0, 2.75, 0.8, 0.0, SaturationCurve::warm},
    {"hot", 60.0, 12000.0, 0.11, 4.4, 0.98, 0.0, SaturationCurve::hard},
}};

const SaturateCharacter& saturate_character(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const auto& row : SATURATE_CHARACTERS) {
        if (row.name == lower) return row;
    }
    return SATURATE_CHARACTERS[0];
}

double color_drive_curve(double value) {
    const double v = std::clamp(value, 0.0, 1.0);
    return 1.0 - std::pow(1.0 - v, 2.7);
}

ColorParameters color_parameters(double drive, double mix, const SaturateCharacter& character, bool drive_2x) {
    const bool warm = character.name == "warm";
    const double d = color_drive_curve(drive);
    const double k = drive_2x && !warm ? 2.0 : 1.0;
    const double m = drive_2x ? 2.0 : 1.0;
    ColorParameters p;
    p.tapered_drive = d;
    p.strength = 1.0 + d * character.drive_mult * k;
    p.blend = std::min(1.0, d * character.blend_max * std::clamp(mix, 0.0, 1.0) * m);
    p.bias = d * character.bias_max;
    return p;
}

ColorShaper::ColorShaper(const ColorParameters& p, SaturationCurve curve)
    : adaa_(curve),
      strength_(p.strength),
      blend_(p.blend),
      bias_(p.bias),
      offset_(saturation_curve(p.bias * p.strength, curve)) {}

void ColorShaper::process(std::span<const double> band, std::span<double> residue) {
    for (std::size_t i = 0; i < band.size(); ++i) {
        const double b = band[i];
        const double shaped = (adaa_((b + bias_) * strength_) - offset_) / strength_;
        residue[i] = (shaped - b) * blend_;
    }
}

DcBlocker::DcBlocker(double fs, double cutoff_hz)
    : p_(std::exp(-2.0 * std::numbers::pi * cutoff_hz / std::max(1.0, fs))) {}

void DcBlocker::process(std::span<const double> in, std::span<double> out) {
    double x1 = x1_, y1 = y1_;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double x = in[i];
        const double y = x - x1 + p_ * y1;
        x1 = x;
        y1 = y;
        out[i] = y;
    }
    x1_ = x1;
    y1_ = y1;
}

std::vector<double> dc_block_correction(std::span<const double> correction, double fs, double cutoff_hz) {
    std::vector<double> y(correction.begin(), correction.end());
    DcBlocker(fs, cutoff_hz).process(y, y);
    return y;
}

AudioBuffer dc_block_correction(const AudioBuffer& correction, double fs, double cutoff_hz) {
    AudioBuffer y;
    for (const auto& ch : correction.channels) y.channels.push_back(dc_block_correction(ch, fs, cutoff_hz));
    return y;
}

bool is_digital_silence(const AudioBuffer& x) {
    for (const auto& ch : x.channels) {
        for (double v : ch) {
            if (v != 0.0) return false;
        }
    }
    return true;
}

double level_match_rms(const AudioBuffer& x) {
    double sum = 0.0;
    for (const auto& ch : x.channels) {
        for (double v : ch) sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(x.frames() * x.channel_count()) + 1e-12);
}

std::optional<SosSection> color_rolloff_shelf(double fs, double gain_db) {
    if (std::abs(gain_db) < 0.001) return std::nullopt;
    return biquad_section(biquad("highshelf", fs, 8000.0, gain_db, 0.7));
}

}  // namespace velmar::dsp
