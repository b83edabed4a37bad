// Rooms synthesised from their model. Every step's order is fixed (the random draws included), and
// this file builds without floating-point contraction, so a room baked at build time and the same
// room synthesised at run time agree sample for sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "headphones/binaural_room_response.h"
#include "headphones/kemar_hrtf.h"
#include "headphones/room_acoustics.h"

namespace velmar::headphones {

namespace {

constexpr double SPEED_OF_SOUND = 343.0;

// A 64-bit linear congruential generator; one sequence serves jitter, diffuse copies and tail.
class RoomRandom {
public:
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 33) / 2147483647.0;
    }

private:
    uint64_t state_ = 11400714819323198485ULL;
};

struct Speaker {
    double x, y, z;
    bool left;
};

std::string roomKind(const std::string& id) {
    std::size_t start = 0;
    while (start <= id.size()) {
        const std::size_t end = std::min(id.find('|', start), id.size());
        if (end > start) return id.substr(start, end - start);
        start = end + 1;
    }
    return id;
}

double imageCoordinate(int k, double size, double s) { return k % 2 == 0 ? k * size + s : k * size - s; }

std::vector<float> convolve(const std::vector<float>& filter, const std::vector<float>& signal) {
    if (filter.empty() || signal.empty()) return {};
    std::vector<float> out(filter.size() + signal.size() - 1, 0.0f);
    for (std::size_t i = 0; i < filter.size(); ++i) {
        const float tap = filter[i];
        if (tap == 0.0f) continue;
        for (std::size_t j = 0; j < signal.size(); ++j) out[i + j] += tap * signal[j];
    }
    return out;
}

void addInto(std::vector<float>& target, const std::vector<float>& source, int64_t from, float amplitude) {
    const auto m = static_cast<int64_t>(target.size());
    for (std::size_t j = 0; j < source.size() && from + static_cast<int64_t>(j) < m; ++j)
        target[static_cast<std::size_t>(from + static_cast<int64_t>(j))] += amplitude * source[j];
}

}  // namespace

BinauralRoomResponse BinauralRoomResponse::synthesisePhysics(const Model& model, double sampleRate) {
    return synthesisePhysics(model, sampleRate, KemarHRTF::shared());
}

BinauralRoomResponse BinauralRoomResponse::synthesisePhysics(const Model& model, double sampleRate,
                                                             const KemarHRTF* head) {
    if (model.width <= 0.0) return empty();
    const double fs = std::max(sampleRate, 8000.0);
    const int64_t lengthCap = roomResponseLengthCap(sampleRate);
    const auto wanted = static_cast<int64_t>(std::round(fs * model.irSeconds));
    const int64_t m = std::min(lengthCap, std::max<int64_t>(wanted, 256));
    const auto size = static_cast<std::size_t>(m);

    const double W = model.width;
    const double L = model.length;
    const double H = model.height;
    const RoomAcoustics::Boundaries boundaries = RoomAcoustics::Boundaries::forDeadness(model.absorption);
    const RoomAcoustics::Surface mean = boundaries.average();
    BinauralRoomResponse out;
    out.leftToLeft.assign(size, 0.0f);
    out.leftToRight.assign(size, 0.0f);
    out.rightToLeft.assign(size, 0.0f);
    out.rightToRight.assign(size, 0.0f);

    const std::string kind = roomKind(model.id);
    double distance = kind == "car" ? std::min(0.32 * L, 0.9) : kind == "club" ? 4.0 : kind == "midfield" ? 2.6 : 2.0;
    distance *= std::clamp(model.speakerDistanceScale, 0.6, 1.5);
    const double theta = model.speakerAngle * std::numbers::pi / 180.0;
    const double listenerY = 0.38 * L;
    const double listenerZ = H / 2.0;
    const Speaker speakers[] = {{-distance * std::sin(theta), listenerY + distance * std::cos(theta), H / 2.0, true},
                                {distance * std::sin(theta), listenerY + distance * std::cos(theta), H / 2.0, false}};
    const auto directDelay = static_cast<int64_t>(fs * distance / SPEED_OF_SOUND);
    int64_t earliest = directDelay;
    int64_t latest = directDelay;
    const int order = std::clamp(model.maxImageOrder, 0, 4);
    constexpr double ORDER_LOSS_DB[4] = {0.4, 1.2, 2.5, 4.5};
    const double sideGain = std::clamp(model.sideReflectionGain, 0.0, 1.0);
    RoomRandom random;

    for (const Speaker& speaker : speakers) {
        std::vector<float>& first = speaker.left ? out.leftToLeft : out.rightToLeft;
        std::vector<float>& second = speaker.left ? out.leftToRight : out.rightToRight;
        const double vx = 0.0 - speaker.x;
        const double vy = listenerY - speaker.y;
        const double vLength = std::sqrt(vx * vx + vy * vy);
        for (int ix = -order; ix <= order; ++ix) {
            for (int iy = -order; iy <= order; ++iy) {
                for (int iz = -order; iz <= order; ++iz) {
                    const int R = std::abs(ix) + std::abs(iy) + std::abs(iz);
                    if (R > order) continue;
                    const double dx = imageCoordinate(ix, W, speaker.x);
                    const double dy = imageCoordinate(iy, L, speaker.y) - listenerY;
                    const double dz = imageCoordinate(iz, H, speaker.z) - listenerZ;
                    const double U = std::sqrt(dx * dx + dy * dy + dz * dz);
                    const double horizontal = std::max(std::sqrt(dx * dx + dy * dy), 0.000001);
                    if (!(U > 0.2 && U < 60.0)) continue;

                    double offAxis = 0.0;
                    if (R != 0 && vLength > 0.000001) {
                        const double cosine = std::clamp((vx * dx + vy * dy) / (vLength * std::max(U, 0.000001)), -1.0, 1.0);
                        offAxis = std::acos(cosine) * 180.0 / std::numbers::pi;
                    }
                    const std::vector<double> directivity = RoomAcoustics::directivityDB(offAxis);
                    const std::vector<double> walls =
                        R >= 1 ? boundaries.reflectionDB(ix, iy, iz) : std::vector<double>(4, 0.0);
                    double weight = 1.0;
                    if (R == 1 && std::abs(ix) == 1) weight = sideGain;
                    else if (R == 2) weight = 0.85;
                    else if (R >= 3) weight = 0.7;
                    std::vector<double> gains(4);
                    double loudest = -1e300;
                    for (std::size_t b = 0; b < 4; ++b) {
                        double g = 20.0 * std::log10(1.0 / U) + directivity[b] + walls[b] -
                                   U * RoomAcoustics::airDBPerMetre[b];
                        if (R >= 1) g -= R * ORDER_LOSS_DB[b];
                        else if (model.speakerCurve) g += RoomAcoustics::nearfieldSpeakerDB[b];
                        g += 20.0 * std::log10(std::max(weight, 0.001));
                        gains[b] = g;
                        loudest = std::max(loudest, g);
                    }
                    if (!(loudest > -60.0)) continue;

                    const double scatter = R == 0 ? 0.0 : std::min(0.14 * R, 0.55);
                    const double r1 = random.next();
                    const double r2 = random.next();
                    const double delay = fs * (U / SPEED_OF_SOUND + r2 * (0.5 + 0.5 * r1) * scatter * 0.001);
                    const auto P = static_cast<int64_t>(delay);
                    if (P < 0 || P >= m) continue;
                    if (R == 0) earliest = std::min(earliest, P);
                    latest = std::max(latest, P);

                    const double elevation = std::atan2(dz, horizontal) * 180.0 / std::numbers::pi;
                    const double azimuth = std::atan2(dx, dy) * 180.0 / std::numbers::pi;
                    KemarHRTF::Response ears{{1.0f}, {1.0f}};
                    if (head) ears = head->response(azimuth, elevation, fs);

                    const auto [broadband, shape] = RoomAcoustics::split(gains);
                    const std::vector<float> filter = RoomAcoustics::shapingFilter(shape, fs, 129);
                    const double linear = std::pow(10.0, broadband / 20.0);
                    const std::vector<float> leftEar = convolve(filter, ears.left);
                    const std::vector<float> rightEar = convolve(filter, ears.right);

                    const float specular = static_cast<float>(std::sqrt(1.0 - scatter)) * static_cast<float>(linear);
                    if (specular != 0.0f) {
                        addInto(first, leftEar, P, specular);
                        addInto(second, rightEar, P, specular);
                    }
                    if (scatter > 0.0) {
                        const int64_t spread = std::max<int64_t>(2, static_cast<int64_t>(fs * 0.0014));
                        for (int copy = 0; copy < 5; ++copy) {
                            const auto offset = static_cast<int64_t>(random.next() * static_cast<double>(spread));
                            const float level = static_cast<float>(std::sqrt(scatter)) * static_cast<float>(linear) /
                                                2.236068f * static_cast<float>(0.5 + 0.5 * random.next());
                            if (level != 0.0f) {
                                addInto(first, leftEar, P + offset, level);
                                addInto(second, rightEar, P + offset, level);
                            }
                        }
                    }
                }
            }
        }
    }

    const std::vector<double> rt =
        RoomAcoustics::rt60PerBand(W * L * H, 2.0 * (W * L + W * H + L * H), mean);

    if (model.tailAmount > 0.0001) {
        const int64_t start =
            std::min(m - 1, std::max(latest + static_cast<int64_t>(fs * 0.004), static_cast<int64_t>(fs * 0.012)));
        const double tLow = std::max(rt[0], 0.06);
        const double tHigh = std::max(std::min(rt[2], 0.75 * tLow), 0.04);
        const double decayLow = std::exp(-6.908 / (fs * tLow));
        const double decayHigh = std::exp(-6.908 / (fs * tHigh));
        const auto alpha = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 800.0 / fs));
        const int64_t fade = std::max<int64_t>(1, static_cast<int64_t>(fs * 0.006));
        double envelopeLow = 0.003 * model.tailAmount;
        double envelopeHigh = 0.0065 * model.tailAmount;
        float lowL = 0, highL = 0, lowR = 0, highR = 0;
        for (int64_t i = 0; start + i < m; ++i) {
            const double t = static_cast<double>(i) / fs;
            const double coherence = std::max(0.55 - 0.4 * std::min(t / std::max(tHigh, 0.06), 1.0), 0.12);
            const double brightness = std::exp(-t / std::max(0.65 * tHigh, 0.03));
            const auto beta = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * (1600.0 + 9400.0 * brightness) / fs));
            envelopeLow *= decayLow;
            envelopeHigh *= decayHigh;
            const double rA = random.next();
            const double rB = random.next();
            const double rC = random.next();
            const auto nL = static_cast<float>(rC * std::sqrt(coherence) + rA * std::sqrt(1.0 - coherence));
            const auto nR = static_cast<float>(rC * std::sqrt(coherence) + rB * std::sqrt(1.0 - coherence));
            lowL = lowL + (nL - lowL) * alpha;
            highL = highL + ((nL - lowL) - highL) * beta;
            lowR = lowR + (nR - lowR) * alpha;
            highR = highR + ((nR - lowR) - highR) * beta;
            const auto ramp = static_cast<float>(std::min(static_cast<double>(i) / static_cast<double>(fade), 1.0));
            const float outL = (lowL * static_cast<float>(envelopeLow) + highL * static_cast<float>(envelopeHigh)) * ramp;
            const float outR = (lowR * static_cast<float>(envelopeLow) + highR * static_cast<float>(envelopeHigh)) * ramp;
            const auto at = static_cast<std::size_t>(start + i);
            out.leftToLeft[at] += outL;
            out.rightToRight[at] += outR;
            out.leftToRight[at] += 0.48f * outL + 0.22f * outR;
            out.rightToLeft[at] += 0.48f * outR + 0.22f * outL;
        }
    }

    out.levelCompensationDB = 0.0;
    out.highPass(22.0, fs);
    out.normalise();
    if (model.modeAmount > 0.0001) {
        out.addRoomModes(model, rt[0], fs, earliest, model.modeAmount);
        out.peakLimitToUnity();
    }
    return out;
}

std::vector<double> BinauralRoomResponse::roomModeFrequencies(const Model& model, double rt60) {
    const double W = model.width;
    const double L = model.length;
    const double H = model.height;
    if (W <= 0.1 || L <= 0.1 || H <= 0.1) return {};
    double volume = W * L * H;
    if (volume <= 1.0) volume = 1.0;
    const double upper = std::min(2000.0 * std::sqrt(rt60 / volume), 250.0);
    std::vector<double> candidates;
    for (int nx = 0; nx <= 6; ++nx) {
        for (int ny = 0; ny <= 6; ++ny) {
            for (int nz = 0; nz <= 6; ++nz) {
                const int nonZero = (nx != 0) + (ny != 0) + (nz != 0);
                if (nonZero == 0 || nonZero == 3) continue;
                if (nonZero == 2 && (nx > 3 || ny > 3 || nz > 3)) continue;
                const double a = nx / W, b = ny / L, c = nz / H;
                const double f = 171.5 * std::sqrt(a * a + b * b + c * c);
                if (f > 20.0 && f <= upper) candidates.push_back(f);
            }
        }
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<double> kept;
    for (double f : candidates) {
        if (!kept.empty() && f - kept.back() < 0.5) continue;
        kept.push_back(f);
        if (kept.size() == 6) break;
    }
    return kept;
}

void BinauralRoomResponse::addRoomModes(const Model& model, double rt60, double sampleRate, int64_t afterSample,
                                        double amount) {
    const std::vector<double> modes = roomModeFrequencies(model, rt60);
    const auto N = static_cast<int64_t>(leftToLeft.size());
    if (modes.empty() || N == 0) return;
    const int64_t s0 = std::clamp<int64_t>(afterSample, 0, N - 1);
    const double level = std::clamp(amount, 0.0, 1.5);
    const int64_t fade = std::max<int64_t>(1, static_cast<int64_t>(sampleRate * 0.012));
    const auto size = static_cast<std::size_t>(N);
    std::vector<float> T(size, 0.0f), Mx(size, 0.0f), Ux(size, 0.0f), Vx(size, 0.0f);
    for (std::size_t k = 0; k < modes.size(); ++k) {
        const double f = modes[k];
        const double Q = std::clamp(std::numbers::pi * f * rt60 / 6.908 * 0.35, 2.0, 10.0);
        auto A = static_cast<float>(0.012 * level / (0.35 * static_cast<double>(k) + 1.0));
        if (A <= 0.0f) continue;
        const double rho = std::exp(-std::numbers::pi * f / (sampleRate * Q));
        const double phaseL = 0.37 * static_cast<double>(k);
        const double phaseR = 0.37 * static_cast<double>(k) + 0.11;
        const double omega = 2.0 * std::numbers::pi * f / sampleRate;
        for (int64_t j = 0; s0 + j < N; ++j) {
            const double envelope = A * std::min(static_cast<double>(j) / static_cast<double>(fade), 1.0);
            const auto sL = static_cast<float>(std::sin(phaseL + omega * static_cast<double>(j)) * envelope);
            const auto sR = static_cast<float>(std::sin(phaseR + omega * static_cast<double>(j)) * envelope);
            const auto at = static_cast<std::size_t>(s0 + j);
            T[at] += sL;
            Vx[at] += sR;
            Mx[at] += 0.65f * sL;
            Ux[at] += 0.65f * sR;
            A = static_cast<float>(A * rho);
            if (A < 0.000001f) break;
        }
    }
    float gain = 1.0f;
    int fftSize = 16384;
    while (fftSize < std::min<int64_t>(N, 131072)) fftSize *= 2;
    for (int pass = 0; pass < 6; ++pass) {
        std::vector<float> leftEar(size), rightEar(size);
        for (std::size_t i = 0; i < size; ++i) {
            leftEar[i] = leftToLeft[i] + rightToLeft[i] + gain * (T[i] + Ux[i]);
            rightEar[i] = leftToRight[i] + rightToRight[i] + gain * (Mx[i] + Vx[i]);
        }
        const double peak = std::max(spectrumStatistic(leftEar, fftSize, true), spectrumStatistic(rightEar, fftSize, true));
        if (peak <= 1.12) break;
        gain *= static_cast<float>(1.12 / std::max(peak, 0.000000001));
    }
    if (gain > 0.000001f) {
        for (std::size_t i = 0; i < size; ++i) {
            leftToLeft[i] += gain * T[i];
            leftToRight[i] += gain * Mx[i];
            rightToLeft[i] += gain * Ux[i];
            rightToRight[i] += gain * Vx[i];
        }
    }
}

}  // namespace velmar::headphones
