// velmar-make-kemar: turns the MIT KEMAR head-related responses that Debian ships with libmysofa
// into the application's table "Resources/HRTF/kemar.bin".
//
//   velmar-make-kemar <SOFA file> <output folder>
//
// The measurements are taken as they are (no resampling, no normalising): 512 taps at 44100 Hz.
// SOFA counts azimuth counter-clockwise (to the left); the table counts it towards the listener's
// right, so a SOFA azimuth a becomes (360 - a) mod 360, and only 0..180 is kept (the reader
// mirrors the other half). Fails when the file is missing, its shape is not the expected one or
// the right ear is not the louder for a source at 90 degrees to the right.
#include <mysofa.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int EXPECTED_TAPS = 512;
constexpr double EXPECTED_RATE = 44100.0;

struct Entry {
    int elevation;
    int azimuth;
    std::vector<float> left;
    std::vector<float> right;
};

void putLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putFloat(std::string& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLE(out, bits, 4);
}

double energy(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmar-make-kemar <SOFA file> <output folder>\n");
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(argv[1], error)) {
        std::fprintf(stderr, "velmar-make-kemar: %s is missing (Debian package libmysofa1)\n", argv[1]);
        return 1;
    }
    int status = 0;
    MYSOFA_HRTF* hrtf = mysofa_load(argv[1], &status);
    if (!hrtf || status != MYSOFA_OK) {
        std::fprintf(stderr, "velmar-make-kemar: cannot read %s (error %d)\n", argv[1], status);
        if (hrtf) mysofa_free(hrtf);
        return 1;
    }
    mysofa_tospherical(hrtf);  // positions as azimuth, elevation (degrees) and distance
    const unsigned taps = hrtf->N;
    const unsigned receivers = hrtf->R;
    const unsigned measurements = hrtf->M;
    const double rate = hrtf->DataSamplingRate.elements > 0 ? hrtf->DataSamplingRate.values[0] : 0.0;
    if (taps != EXPECTED_TAPS || rate != EXPECTED_RATE || receivers != 2 || hrtf->C != 3) {
        std::fprintf(stderr, "velmar-make-kemar: expected 2 ears of %d taps at %.0f Hz, found %u of %u at %.1f Hz\n",
                     EXPECTED_TAPS, EXPECTED_RATE, receivers, taps, rate);
        mysofa_free(hrtf);
        return 1;
    }
    std::vector<Entry> entries;
    for (unsigned m = 0; m < measurements; ++m) {
        const double sofaAzimuth = hrtf->SourcePosition.values[m * 3 + 0];
        const double elevation = hrtf->SourcePosition.values[m * 3 + 1];
        const double azimuth = std::fmod(360.0 - std::fmod(sofaAzimuth, 360.0), 360.0);
        const long whole = std::lround(azimuth) % 360;
        if (whole < 0 || whole > 180) continue;
        Entry entry{static_cast<int>(std::lround(elevation)), static_cast<int>(whole), {}, {}};
        // Receiver 0 is the left ear (positive y in SOFA's frame), receiver 1 the right.
        const float* left = hrtf->DataIR.values + (static_cast<std::size_t>(m) * receivers + 0) * taps;
        const float* right = hrtf->DataIR.values + (static_cast<std::size_t>(m) * receivers + 1) * taps;
        entry.left.assign(left, left + taps);
        entry.right.assign(right, right + taps);
        entries.push_back(std::move(entry));
    }
    mysofa_free(hrtf);

    const Entry* side = nullptr;
    for (const Entry& entry : entries)
        if (entry.azimuth == 90 && entry.elevation == 0) side = &entry;
    if (!side || !(energy(side->right) > energy(side->left))) {
        std::fprintf(stderr, "velmar-make-kemar: the right ear is not the louder for a source at 90 degrees\n");
        return 1;
    }
    if (entries.empty() || entries.size() > 65535) {
        std::fprintf(stderr, "velmar-make-kemar: %zu directions do not fit the table\n", entries.size());
        return 1;
    }

    std::string out = "VKMR1";
    putLE(out, static_cast<uint32_t>(entries.size()), 2);
    putLE(out, taps, 2);
    putLE(out, static_cast<uint32_t>(rate), 2);
    for (const Entry& entry : entries) {
        putLE(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(entry.elevation))), 2);
        putLE(out, static_cast<uint32_t>(entry.azimuth), 2);
        for (float v : entry.left) putFloat(out, v);
        for (float v : entry.right) putFloat(out, v);
    }
    const std::filesystem::path folder = std::filesystem::path(argv[2]) / "Resources" / "HRTF";
    std::filesystem::create_directories(folder, error);
    std::ofstream file(folder / "kemar.bin", std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (error || !file) {
        std::fprintf(stderr, "velmar-make-kemar: cannot write %s\n", (folder / "kemar.bin").c_str());
        return 1;
    }
    return 0;
}
