#pragma once
// The acoustics a synthesised room is built from: absorption of the room's surfaces in four bands,
// the level of each reflection, air loss, loudspeaker directivity, reverberation times and the
// linear-phase filter that gives a path its band levels.
//
// Pure computations in 64-bit arithmetic (results stated as single precision are rounded once);
// any thread may call them.
#include <array>
#include <utility>
#include <vector>

namespace velmar::headphones {

struct RoomAcoustics {
    RoomAcoustics() = delete;

    // Band centres in Hz; every per-band list holds one value per band in this order.
    static constexpr std::array<double, 4> bandCentres{125.0, 500.0, 2000.0, 8000.0};
    // Loss along a path, dB per metre, per band.
    static constexpr std::array<double, 4> airDBPerMetre{0.0002, 0.0011, 0.009, 0.1};
    // The response of a near-field loudspeaker, dB per band (applied to direct sound).
    static constexpr std::array<double, 4> nearfieldSpeakerDB{-2.2, 0.0, 1.0, -1.4};

    // One energy absorption coefficient per band, nominally 0..1.
    struct Surface {
        std::vector<double> coefficients;

        static Surface hardWall();
        static Surface carpet();
        static Surface ceilingTile();
        static Surface absorber();
        static Surface softFurnishing();

        // a + t (b - a) band by band over the shorter list; t is not clamped.
        static Surface blend(const Surface& a, const Surface& b, double t);
        // Per band 20 log10(1 - a), a clamped to 0..0.99.
        std::vector<double> reflectionDB() const;
        bool operator==(const Surface&) const = default;
    };

    struct Boundaries {
        Surface sideWalls;  // the walls across the room, met by paths along x
        Surface endWalls;   // front and back, along y
        Surface floor;
        Surface ceiling;

        // Hard walls and carpet at 0, absorbers at 1; d is clamped to 0..1.
        static Boundaries forDeadness(double d);
        // The per-band mean of the four surfaces, as many bands as sideWalls.
        Surface average() const;
        // Level of a path with image indices ix, iy, iz: |ix| side-wall and |iy| end-wall
        // reflections, then |iz| alternating floor and ceiling, the floor first when iz >= 0.
        std::vector<double> reflectionDB(int ix, int iy, int iz) const;
    };

    // -0.5 s, -2 s, -6 s, -12 s dB with s = (1 - cos|θ|)/2 (s = 1 from 180° on).
    static std::vector<double> directivityDB(double offAxisDegrees);
    // The first gain as a broadband level, the rest relative to it (the first entry 0).
    static std::pair<double, std::vector<double>> split(const std::vector<double>& bandGainsDB);
    // A symmetric linear-phase FIR of `taps` coefficients (odd, at least 3) following the band
    // gains, designed by frequency sampling with a Hann window and scaled to sum to 1.
    static std::vector<float> shapingFilter(const std::vector<double>& bandGainsDB, double sampleRate, int taps);
    // Sabine reverberation time per coefficient with the Eyring absorption term, at least 0.05 s.
    static std::vector<double> rt60PerBand(double volume, double surfaceArea, const Surface& surface);
};

}  // namespace velmar::headphones
