#include "restore/noise_profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/failure_report.h"
#include "core/engine_error.h"

namespace velmar::restore {
namespace noise_profile_test {

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/velmar_profile_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The failure line the program prints for whatever load_noise_profile throws.
std::string failure_line_of(const std::string& path) {
    try {
        load_noise_profile(path);
    } catch (...) {
        return cli::failure_line(cli::describe_failure(std::current_exception()));
    }
    return "(no failure)";
}

std::string line(const std::string& text) { return text + "\n"; }

TEST(NoiseProfile, RefusesMalformedProfilesWithTheirMessages) {
    const TempFolder dir;
    const std::string channels = line("ValueError: Noise profile must contain one or two channels.");
    const std::string grid = line("ValueError: Noise profile has an invalid frequency grid.");
    const std::string levels = line("ValueError: Noise profile contains invalid levels.");
    std::string too_many_bins = "{\"floors\": [[";
    for (int i = 0; i < 8194; ++i) too_many_bins += i == 0 ? "0" : ", 0";
    too_many_bins += "]]}";
    struct Case {
        std::string text;
        std::string failure;
    };
    const Case cases[] = {
        {"{\"floors\": [[0.1, true]]}", levels},
        {"{\"floors\": [[0.1, false]]}", levels},
        {"{\"floors\": [[0.1, \"0.2\"]]}", levels},
        {"{\"floors\": [[0.1, null]]}", levels},
        {"{\"floors\": [[0.1, -0.001]]}", levels},
        {"{\"floors\": [[0.1, 1e999]]}", levels},
        {"{\"floors\": [[0.1, NaN]]}", levels},
        {"{\"floors\": [[0.1], [Infinity]]}", levels},
        {"{\"floors\": [[[0.1]]]}", levels},
        {"{\"floors\": []}", channels},
        {"{\"floors\": [[0.1], [0.1], [0.1]]}", channels},
        {"{\"floors\": {\"0\": [0.1]}}", channels},
        {"{\"n_fft\": 2048}", channels},
        {"[[0.1], [0.2]]", channels},
        {"{\"floors\": [[]]}", grid},
        {"{\"floors\": [[0.1], 0.1]}", grid},
        {too_many_bins, grid},
    };
    for (const Case& c : cases) {
        write_file(dir.file("p.json"), c.text);
        EXPECT_EQ(failure_line_of(dir.file("p.json")), c.failure) << c.text.substr(0, 80);
    }
}

TEST(NoiseProfile, AcceptsTheLimitsAndKeepsChannelOrder) {
    const TempFolder dir;
    std::string big = "{\"floors\": [[";
    for (int i = 0; i < 8193; ++i) big += i == 0 ? "0.5" : ", 0";
    big += "], [1, 2.5, -0.0]], \"other\": \"ignored\"}";
    write_file(dir.file("p.json"), big);
    const auto floors = load_noise_profile(dir.file("p.json"));
    ASSERT_TRUE(floors.has_value());
    ASSERT_EQ(floors->size(), 2u);
    EXPECT_EQ((*floors)[0].size(), 8193u);
    EXPECT_EQ((*floors)[0][0], 0.5);
    EXPECT_EQ((*floors)[1], (std::vector<double>{1.0, 2.5, 0.0}));
    EXPECT_FALSE(load_noise_profile("").has_value());
}

TEST(NoiseProfile, RefusesWhatIsNotASmallRegularFile) {
    const TempFolder dir;
    const std::string not_regular = line("ValueError: Noise profile must be a regular file smaller than 200 KB.");
    // 200001 bytes: one too many, even though the JSON would be valid.
    std::string large = "{\"floors\": [[0.1]]}";
    large.append(200001 - large.size(), ' ');
    write_file(dir.file("large.json"), large);
    EXPECT_EQ(failure_line_of(dir.file("large.json")), not_regular);
    large.pop_back();
    write_file(dir.file("limit.json"), large);
    EXPECT_TRUE(load_noise_profile(dir.file("limit.json")).has_value());
    // A named pipe without a writer and a device: refused without blocking.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_EQ(failure_line_of(dir.file("pipe")), not_regular);
    struct stat device {};
    ASSERT_EQ(::stat("/dev/zero", &device), 0);
    ASSERT_TRUE(S_ISCHR(device.st_mode));
    EXPECT_EQ(failure_line_of("/dev/zero"), not_regular);
    // A folder is reported as one, before the regular-file test.
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_EQ(failure_line_of(dir.file("folder")).rfind("IsADirectoryError: [Errno 21] ", 0), 0u)
        << failure_line_of(dir.file("folder"));
    // A symbolic link as the last component is not followed; a missing file is reported as such.
    write_file(dir.file("real.json"), "{\"floors\": [[0.1]]}");
    std::filesystem::create_symlink(dir.file("real.json"), dir.file("link.json"));
    EXPECT_EQ(failure_line_of(dir.file("link.json")).rfind("OSError: [Errno 40] ", 0), 0u);
    EXPECT_EQ(failure_line_of(dir.file("missing.json")),
              line("FileNotFoundError: [Errno 2] No such file or directory: '" + dir.file("missing.json") + "'"));
    // A path through a regular file.
    EXPECT_EQ(failure_line_of(dir.file("real.json") + "/x").rfind("NotADirectoryError: ", 0), 0u);
}

TEST(NoiseProfile, DeepNestingAndBrokenTextFailCleanly) {
    const TempFolder dir;
    write_file(dir.file("deep.json"), "{\"floors\": " + std::string(99000, '[') + std::string(99000, ']') + "}");
    EXPECT_EQ(failure_line_of(dir.file("deep.json")).rfind("JSONDecodeError: ", 0), 0u) << failure_line_of(dir.file("deep.json"));
    write_file(dir.file("broken.json"), "{\"floors\": [[0.1]]");
    EXPECT_EQ(failure_line_of(dir.file("broken.json")).rfind("JSONDecodeError: ", 0), 0u);
    write_file(dir.file("binary.json"), std::string("{\"floors\": [[0.1]], \"x\": \"\xff\"}"));
    EXPECT_EQ(failure_line_of(dir.file("binary.json")).rfind("UnicodeDecodeError: ", 0), 0u);
}

TEST(NoiseProfile, RecognisesUtf16AndUtf32) {
    const std::string text = "{\"floors\": [[0.25, 1]]}";
    auto widen = [&](int width, bool big_endian, const std::string& bom) {
        std::string out = bom;
        for (const char ch : text) {
            std::string unit(static_cast<std::size_t>(width), '\0');
            unit[big_endian ? unit.size() - 1 : 0] = ch;
            out += unit;
        }
        return out;
    };
    const std::string variants[] = {
        widen(2, false, "\xff\xfe"), widen(2, true, "\xfe\xff"), widen(2, false, ""), widen(2, true, ""),
        widen(4, false, std::string("\xff\xfe\0\0", 4)), widen(4, true, std::string("\0\0\xfe\xff", 4)),
        widen(4, false, ""), widen(4, true, ""), "\xef\xbb\xbf" + text,
    };
    for (const std::string& bytes : variants) {
        const auto floors = noise_floors_from_document(text::parse_json(decode_json_bytes(bytes)));
        EXPECT_EQ(floors, (NoiseFloors{{0.25, 1.0}}));
    }
}

TEST(NoiseProfile, WrittenProfilesReadBackExactly) {
    const TempFolder dir;
    NoiseProfile profile;
    profile.sample_rate = 48000;
    profile.n_fft = 2048;
    profile.floors = {{0.1, 1e-7, 0.0, 1.0 / 3.0}, {2.5e-12, 0.5}};
    profile.start_sec = 0.5;
    profile.end_sec = 2.0;
    write_noise_profile(dir.file("p.json"), profile);
    std::ifstream in(dir.file("p.json"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes,
              "{\"sample_rate\": 48000, \"n_fft\": 2048, \"floors\": [[0.1, 1e-07, 0.0, 0.3333333333333333], "
              "[2.5e-12, 0.5]], \"start_sec\": 0.5, \"end_sec\": 2.0}");
    EXPECT_EQ(load_noise_profile(dir.file("p.json")), profile.floors);

    // An existing file is replaced; a folder, a path under a file and a special file are refused.
    profile.floors = {{0.2}};
    write_noise_profile(dir.file("p.json"), profile);
    EXPECT_EQ(load_noise_profile(dir.file("p.json")), profile.floors);
    std::filesystem::create_directory(dir.file("folder"));
    try {
        write_noise_profile(dir.file("folder"), profile);
        ADD_FAILURE() << "expected a failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "IsADirectoryError");
    }
    try {
        write_noise_profile(dir.file("p.json") + "/x.json", profile);
        ADD_FAILURE() << "expected a failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "NotADirectoryError");
    }
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_THROW(write_noise_profile(dir.file("pipe"), profile), EngineError);
    // Nothing but the profile is left in the folder (no temporary files).
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 3u);  // p.json, folder, pipe
}

}  // namespace
}  // namespace velmar::restore
