// The head-related table: its file, the folding of directions, the blend of neighbours and the
// conversion to another rate.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headphones/kemar_hrtf.h"

namespace velmar::headphones {
namespace kemar_hrtf_test {

struct TestEntry {
    int elevation;
    int azimuth;
    std::vector<float> left;
    std::vector<float> right;
};

void putU16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putFloat(std::string& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// The file layout written out field by field: "VKMR1", count, taps, rate, then the entries.
std::string tableBytes(const std::vector<TestEntry>& entries, unsigned taps, unsigned rate) {
    std::string out = "VKMR1";
    putU16(out, static_cast<unsigned>(entries.size()));
    putU16(out, taps);
    putU16(out, rate);
    for (const TestEntry& entry : entries) {
        putU16(out, static_cast<unsigned>(entry.elevation) & 0xFFFF);
        putU16(out, static_cast<unsigned>(entry.azimuth) & 0xFFFF);
        for (float v : entry.left) putFloat(out, v);
        for (float v : entry.right) putFloat(out, v);
    }
    return out;
}

// Entries every 10 degrees over 0..180 at elevations -40, 0, 40, each ear a distinct short shape
// (peak at a position that depends on the direction) so that mixing ears up shows.
std::vector<TestEntry> grid() {
    std::vector<TestEntry> entries;
    for (int elevation : {-40, 0, 40}) {
        for (int azimuth = 0; azimuth <= 180; azimuth += 10) {
            TestEntry entry{elevation, azimuth, std::vector<float>(8, 0.0f), std::vector<float>(8, 0.0f)};
            entry.left[static_cast<std::size_t>(1 + azimuth / 60)] = 1.0f - azimuth / 400.0f;
            entry.left[6] = elevation / 100.0f;
            entry.right[2] = 0.5f + azimuth / 400.0f;
            entry.right[7] = 0.1f + elevation / 200.0f;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

KemarHRTF gridTable() {
    const std::optional<KemarHRTF> table = KemarHRTF::parse(tableBytes(grid(), 8, 44100));
    EXPECT_TRUE(table.has_value());
    return table.value_or(KemarHRTF{});
}

TEST(KemarHrtf, FileIsReadFieldByFieldAndDamageRejects) {
    const std::vector<TestEntry> entries = grid();
    const std::string bytes = tableBytes(entries, 8, 44100);
    const std::optional<KemarHRTF> table = KemarHRTF::parse(bytes);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->taps, 8);
    EXPECT_EQ(table->sampleRate, 44100.0);
    ASSERT_EQ(table->entries.size(), entries.size());
    EXPECT_EQ(table->entries[20].elevation, 0);
    EXPECT_EQ(table->entries[20].azimuth, 10);
    EXPECT_EQ(table->entries[20].left, entries[20].left);
    EXPECT_EQ(table->entries[20].right, entries[20].right);

    EXPECT_TRUE(KemarHRTF::parse(bytes + "extra").has_value());
    EXPECT_FALSE(KemarHRTF::parse(bytes.substr(0, bytes.size() - 1)).has_value());
    EXPECT_FALSE(KemarHRTF::parse(bytes.substr(0, 11)).has_value());
    std::string magic = bytes;
    magic[4] = '2';
    EXPECT_FALSE(KemarHRTF::parse(magic).has_value());
    for (std::size_t field : {5u, 7u, 9u}) {
        std::string zero = bytes;
        zero[field] = zero[field + 1] = '\0';
        EXPECT_FALSE(KemarHRTF::parse(zero).has_value()) << field;
    }
    // Fields of 0xFFFF: elevation is signed, azimuth not.
    const std::optional<KemarHRTF> odd = KemarHRTF::parse(tableBytes({{-1, 65535, {1.0f}, {1.0f}}}, 1, 8000));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->entries[0].elevation, -1);
    EXPECT_EQ(odd->entries[0].azimuth, 65535);
}

TEST(KemarHrtf, LoadsFromTheResourceRootsOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    EXPECT_FALSE(KemarHRTF::load({root}).has_value());
    std::filesystem::create_directories(std::filesystem::path(root) / "Resources/HRTF");
    std::ofstream(std::filesystem::path(root) / KEMAR_HRTF_PATH, std::ios::binary) << tableBytes(grid(), 8, 44100);
    const std::optional<KemarHRTF> table = KemarHRTF::load({"/nonexistent", root});
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->entries.size(), 57u);
}

TEST(KemarHrtf, DirectionsFoldIntoTheStoredHalf) {
    const KemarHRTF table = gridTable();
    const std::vector<TestEntry> entries = grid();
    // An exact entry: its own responses.
    const KemarHRTF::Response exact = table.response(30, 0);
    EXPECT_EQ(exact.left, entries[22].left);
    EXPECT_EQ(exact.right, entries[22].right);
    // 330 and -30 mirror 30: the ears swap.
    for (double azimuth : {330.0, -30.0, 690.0}) {
        const KemarHRTF::Response mirror = table.response(azimuth, 0);
        EXPECT_EQ(mirror.left, exact.right) << azimuth;
        EXPECT_EQ(mirror.right, exact.left) << azimuth;
    }
    // 190 is a mirrored 170, also between entries.
    const KemarHRTF::Response a = table.response(173.5, 12);
    const KemarHRTF::Response b = table.response(186.5, 12);
    EXPECT_EQ(b.left, a.right);
    EXPECT_EQ(b.right, a.left);
    EXPECT_EQ(table.response(190, 0).left, entries[36].right);
    // Elevations beyond the table's range are clamped.
    EXPECT_EQ(table.response(45, 60).left, table.response(45, 40).left);
    EXPECT_EQ(table.response(45, -75).right, table.response(45, -40).right);
    EXPECT_EQ(table.response(40, 60).left, entries[42].left);
}

TEST(KemarHrtf, NeighboursBlendByDistanceWithEnergyMatch) {
    // Two entries: one a degree away in azimuth (weight 1), one a degree away in elevation
    // (distance 2, weight 1/4): normalised 0.8 and 0.2. Same peak position, so no shift:
    // y = 0.8 * 1 + 0.2 * 0.5 = 0.9; energy target 0.8 + 0.2 * 0.25 = 0.85, actual 0.81,
    // gain sqrt(0.85 / 0.81).
    const std::optional<KemarHRTF> table =
        KemarHRTF::parse(tableBytes({{1, 20, {0, 0, 0.5f, 0}, {0, 0.5f, 0, 0}}, {0, 21, {0, 0, 1, 0}, {0, 1, 0, 0}}}, 4, 44100));
    ASSERT_TRUE(table.has_value());
    const KemarHRTF::Response blended = table->response(20, 0);
    ASSERT_EQ(blended.left.size(), 4u);
    EXPECT_EQ(blended.left[0], 0.0f);
    EXPECT_NEAR(blended.left[2], 0.9 * std::sqrt(0.85 / 0.81), 1e-6);
    EXPECT_NEAR(blended.right[1], 0.9 * std::sqrt(0.85 / 0.81), 1e-6);
    // Peaks apart: entry at index 1 (weight 0.8), index 3 (0.2) meet at 1.4; the shifted
    // neighbours read 0.8*(0.6, 0.4) and 0.2*(0.6, 0.4) at samples 1 and 2 before the match.
    const std::optional<KemarHRTF> apart =
        KemarHRTF::parse(tableBytes({{1, 20, {0, 0, 0, 1}, {1, 0, 0, 0}}, {0, 21, {0, 1, 0, 0}, {1, 0, 0, 0}}}, 4, 44100));
    ASSERT_TRUE(apart.has_value());
    const KemarHRTF::Response shifted = apart->response(20, 0);
    // Energy 1 against 0.52: the gain sqrt(1 / 0.52) = 1.387 is clamped to 1.25.
    EXPECT_NEAR(shifted.left[0], 0.0, 1e-7);
    EXPECT_NEAR(shifted.left[1], 0.6 * 1.25, 1e-6);
    EXPECT_NEAR(shifted.left[2], 0.4 * 1.25, 1e-6);
    EXPECT_NEAR(shifted.left[3], 0.0, 1e-7);
}

TEST(KemarHrtf, ResamplingKeepsDCAndTheLength) {
    TestEntry flat{0, 0, std::vector<float>(512, 0.25f), std::vector<float>(512, 0.0f)};
    flat.right[100] = 1.0f;
    const std::optional<KemarHRTF> table = KemarHRTF::parse(tableBytes({flat}, 512, 44100));
    ASSERT_TRUE(table.has_value());
    const KemarHRTF::Response up = table->response(0, 0, 48000.0);
    ASSERT_EQ(up.left.size(), 557u);
    ASSERT_EQ(up.right.size(), 557u);
    // The normalised weights pass a constant unchanged, edges included.
    for (std::size_t i = 0; i < up.left.size(); i += 37) EXPECT_NEAR(up.left[i], 0.25f, 1e-6) << i;
    // An impulse lands at 100 * 48000 / 44100 = 108.8 output samples.
    std::size_t peak = 0;
    for (std::size_t i = 0; i < up.right.size(); ++i)
        if (std::abs(up.right[i]) > std::abs(up.right[peak])) peak = i;
    EXPECT_EQ(peak, 109u);
    EXPECT_EQ(table->response(0, 0, 22050.0).left.size(), 256u);
    for (double rate : {44100.4, 0.0, -48000.0}) EXPECT_EQ(table->response(0, 0, rate).right, flat.right) << rate;
    EXPECT_EQ(table->response(0, 0).left.size(), 512u);
}

// The table the build makes from the MIT KEMAR measurements (when libmysofa is installed).
TEST(KemarHrtf, TheMadeTableHoldsTheKemarMeasurements) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    const std::filesystem::path root = (program.parent_path() / ".." / ".." / "generated-resources").lexically_normal();
    if (!std::filesystem::exists(root / KEMAR_HRTF_PATH)) GTEST_SKIP() << "built without libmysofa: no table made";
    const std::optional<KemarHRTF> table = KemarHRTF::load({root.string()});
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->taps, 512);
    EXPECT_EQ(table->sampleRate, 44100.0);
    const auto energy = [](const std::vector<float>& x) {
        double sum = 0;
        for (float v : x) sum += static_cast<double>(v) * v;
        return sum;
    };
    const KemarHRTF::Response side = table->response(90, 0);
    EXPECT_GT(energy(side.right), 2.0 * energy(side.left));
    const KemarHRTF::Response right = table->response(30, 0);
    const KemarHRTF::Response left = table->response(330, 0);
    EXPECT_EQ(left.left, right.right);
    EXPECT_EQ(left.right, right.left);
    EXPECT_GT(energy(right.right), energy(right.left));
    EXPECT_EQ(table->response(190, 5).left, table->response(170, 5).right);
    EXPECT_EQ(table->response(12.5, 0, 48000.0).left.size(), 557u);
    for (const KemarHRTF::Entry& entry : table->entries) {
        EXPECT_LE(entry.azimuth, 180);
        EXPECT_GE(entry.elevation, -40);
    }
}

}  // namespace kemar_hrtf_test
}  // namespace velmar::headphones
