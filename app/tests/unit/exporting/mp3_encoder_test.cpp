#include "exporting/mp3_encoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "exporting/export_error.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace mp3_encoder_test {

using model::ExportMetadata;
using test::ScratchFolder;
using Args = std::vector<std::string>;

ExportTools systemLame() {
    ExportTools tools;
    tools.lame = lameExecutableURL("", SYSTEM_LAME_PATHS);
    return tools;
}

TEST(Mp3Encoder, ArgumentsForEachKindOfMetadata) {
    ExportMetadata blank;
    blank.title = "  ";
    blank.artist = "\n\t";
    ExportMetadata isrcOnly;
    isrcOnly.isrc = " USRC17607839\n";
    ExportMetadata full{" Title ", "Artist", "Album", "7", "2020-21", "Pop", "USRC17607839"};
    ExportMetadata optionLike;
    optionLike.title = "-b";
    optionLike.artist = "--silent";

    const std::pair<ExportMetadata, Args> cases[] = {
        {ExportMetadata{}, {"--silent", "-b", "320", "/in.wav", "/out.mp3"}},
        {blank, {"--silent", "-b", "320", "--id3v2-only", "/in.wav", "/out.mp3"}},
        {isrcOnly, {"--silent", "-b", "320", "--id3v2-only", "--tv", "TSRC=USRC17607839", "/in.wav", "/out.mp3"}},
        {full,
         {"--silent", "-b", "320", "--id3v2-only", "--tt", "Title", "--ta", "Artist", "--tl", "Album", "--ty",
          "2020-21", "--tn", "7", "--tg", "Pop", "--tv", "TSRC=USRC17607839", "/in.wav", "/out.mp3"}},
        {optionLike,
         {"--silent", "-b", "320", "--id3v2-only", "--tt", "-b", "--ta", "--silent", "/in.wav", "/out.mp3"}},
    };
    for (const auto& [metadata, expected] : cases) {
        EXPECT_EQ(mp3Arguments("/in.wav", "/out.mp3", metadata), expected);
    }
}

TEST(Mp3Encoder, TheBundledLameMustBeExecutable) {
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.file("app"));
    std::filesystem::create_directories(scratch.file("system"));
    const std::string bundled = scratch.file("app/VelmarLAME");
    const std::string system = scratch.file("system/lame");
    test::writeScript(system, "exit 0");

    test::writeBytes(bundled, "#!/bin/sh\n");
    ::chmod(bundled.c_str(), 0644);
    // Root may read and write anything, but runs only what has an execute bit.
    EXPECT_EQ(lameExecutableURL(scratch.file("app"), {scratch.file("system/none"), system}), system);

    ::chmod(bundled.c_str(), 0755);
    EXPECT_EQ(lameExecutableURL(scratch.file("app"), {system}), bundled);

    std::filesystem::remove(bundled);
    std::filesystem::create_directory(bundled);  // a folder of that name is no program
    EXPECT_EQ(lameExecutableURL(scratch.file("app"), {system}), system);
    EXPECT_EQ(lameExecutableURL(scratch.file("app"), {scratch.file("system/none")}), std::nullopt);
}

TEST(Mp3Encoder, WithoutLameNothingStarts) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    bool registered = false;
    try {
        encodeMP3Unchecked(render, scratch.file("new/song.mp3"), ExportMetadata{},
                           [&](const auto&) { registered = true; }, ExportTools{});
        FAIL() << "no failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 127);
        EXPECT_EQ(error.description(), "The bundled MP3 encoder is missing. Please reinstall Velmar.");
    }
    EXPECT_FALSE(registered);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"render.wav"});
}

TEST(Mp3Encoder, AFailingLameLeavesTheOldFileAndNoWorkFiles) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    // Writes half a file to its output (the last argument), then fails without a word.
    test::writeScript(scratch.file("lame"), "for last; do :; done; printf 'ID3 partial' > \"$last\"; exit 2");
    const std::string destination = scratch.file("out/song.mp3");
    std::filesystem::create_directory(scratch.file("out"));
    test::writeBytes(destination, "previous mp3");
    ExportTools tools;
    tools.lame = scratch.file("lame");
    try {
        encodeMP3Unchecked(render, destination, ExportMetadata{}, {}, tools);
        FAIL() << "no failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(error.description(), "");
    }
    EXPECT_EQ(test::readBytes(destination), "previous mp3");
    EXPECT_EQ(scratch.entries(scratch.file("out")), std::vector<std::string>{"song.mp3"});
}

// Sets LC_ALL for the object's lifetime.
class ScopedLocaleVariable {
public:
    explicit ScopedLocaleVariable(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) previous_ = old;
        ::setenv("LC_ALL", value, 1);
    }
    ~ScopedLocaleVariable() {
        if (previous_) {
            ::setenv("LC_ALL", previous_->c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }
    ScopedLocaleVariable(const ScopedLocaleVariable&) = delete;
    ScopedLocaleVariable& operator=(const ScopedLocaleVariable&) = delete;

private:
    std::optional<std::string> previous_;
};

TEST(Mp3Encoder, UnicodeTagsReadBackAsTyped) {
    // The application itself may run under the C locale, where lame would drop this title.
    const ScopedLocaleVariable cLocale("C");
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    ExportMetadata metadata;
    metadata.title = "Ünïcødé – 東京";
    metadata.artist = " Artist ";
    metadata.year = "2020-21";
    metadata.trackNumber = "A1";
    metadata.isrc = "USRC17607839";
    const std::string destination = scratch.file("song_320.mp3");
    encodeMP3Unchecked(render, destination, metadata, {}, systemLame());
    const auto tags = test::probeTags(destination);
    EXPECT_EQ(tags.at("title"), "Ünïcødé – 東京");
    EXPECT_EQ(tags.at("artist"), "Artist");
    EXPECT_EQ(tags.at("TYER"), "2020-21");
    EXPECT_EQ(tags.at("track"), "A1");
    EXPECT_EQ(tags.at("TSRC"), "USRC17607839");
    EXPECT_EQ(test::readBytes(destination).substr(0, 3), "ID3");
}

TEST(Mp3Encoder, ATitleThatLooksLikeAnOptionStaysATitle) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    ExportMetadata metadata;
    metadata.title = "-b";
    const std::string destination = scratch.file("song.mp3");
    encodeMP3Unchecked(render, destination, metadata, {}, systemLame());
    EXPECT_EQ(test::probeTags(destination).at("title"), "-b");
}

}  // namespace mp3_encoder_test
}  // namespace velmar::exporting
