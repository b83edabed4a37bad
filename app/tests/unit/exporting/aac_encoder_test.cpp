#include "exporting/aac_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "exporting/export_error.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace aac_encoder_test {

using model::ExportMetadata;
using test::ScratchFolder;
using Args = std::vector<std::string>;

ExportTools systemFfmpeg() {
    ExportTools tools;
    tools.ffmpeg = test::ffmpegPath();
    return tools;
}

TEST(AacEncoder, EncodeArguments) {
    EXPECT_EQ(aacEncodeArguments("/r/render.wav", "/m/._velmar_aac_X.m4a"),
              (Args{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", "file:/r/render.wav", "-map", "0:a:0",
                    "-vn", "-map_metadata", "-1", "-c:a", "aac", "-b:a", "256k", "file:/m/._velmar_aac_X.m4a"}));
}

TEST(AacEncoder, TagArgumentsTakeTrimmedFieldsAndNeverTheIsrc) {
    const Args head = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                       "file:/m/raw.m4a", "-c", "copy", "-map_metadata", "-1"};
    ExportMetadata full{" T ", "Ar", "Al", "7", "2020-21", "Pop", "USRC17607839"};
    ExportMetadata blank;
    blank.title = " \n";
    ExportMetadata isrcOnly;
    isrcOnly.isrc = "USRC17607839";
    const std::pair<ExportMetadata, Args> cases[] = {
        {full, {"-metadata", "title=T", "-metadata", "artist=Ar", "-metadata", "album=Al", "-metadata", "genre=Pop",
                "-metadata", "date=2020-21", "-metadata", "track=7"}},
        {blank, {}},
        {isrcOnly, {}},
    };
    for (const auto& [metadata, tags] : cases) {
        Args expected = head;
        expected.insert(expected.end(), tags.begin(), tags.end());
        expected.push_back("file:/m/staging.m4a");
        EXPECT_EQ(m4aMetadataArguments("/m/raw.m4a", "/m/staging.m4a", metadata), expected);
    }
}

TEST(AacEncoder, WithoutFfmpegNothingStarts) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    bool registered = false;
    try {
        encodeAACUnchecked(render, scratch.file("new/song.m4a"), ExportMetadata{},
                           [&](const auto&) { registered = true; }, ExportTools{});
        FAIL() << "no failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 127);
        EXPECT_EQ(error.description(), "The bundled AAC encoder is missing. Please reinstall Velmar.");
    }
    EXPECT_FALSE(registered);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"render.wav"});
}

TEST(AacEncoder, UnicodeTagsReadBackWithoutAnIsrc) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    ExportMetadata metadata;
    metadata.title = "Ünïcødé – 東京";
    metadata.artist = "Artist";
    metadata.album = "Album";
    metadata.genre = "Pop";
    metadata.year = "2020-21";
    metadata.trackNumber = "7";
    metadata.isrc = "USRC17607839";
    const std::string destination = scratch.file("song_256.m4a");
    int processes = 0;
    encodeAACUnchecked(render, destination, metadata, [&](const auto&) { ++processes; }, systemFfmpeg());
    EXPECT_EQ(processes, 2);  // the encode and the tagged copy
    const auto tags = test::probeTags(destination);
    EXPECT_EQ(tags.at("title"), "Ünïcødé – 東京");
    EXPECT_EQ(tags.at("artist"), "Artist");
    EXPECT_EQ(tags.at("album"), "Album");
    EXPECT_EQ(tags.at("genre"), "Pop");
    EXPECT_EQ(tags.at("date"), "2020-21");
    EXPECT_EQ(tags.at("track"), "7");
    for (const auto& [key, value] : tags) EXPECT_EQ(value.find("USRC17607839"), std::string::npos) << key;
    EXPECT_EQ(test::readBytes(destination).substr(4, 4), "ftyp");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"render.wav", "song_256.m4a"}));
}

TEST(AacEncoder, ATrackThatIsNotANumberWritesNoTrack) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    ExportMetadata metadata;
    metadata.trackNumber = "A1";
    const std::string destination = scratch.file("song.m4a");
    encodeAACUnchecked(render, destination, metadata, {}, systemFfmpeg());
    EXPECT_EQ(test::probeTags(destination).count("track"), 0u);
}

TEST(AacEncoder, BlankTagsStillGoThroughTheTagWriterAndEmptyOnesDoNot) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    int processes = 0;
    const auto count = [&](const auto&) { ++processes; };
    ExportMetadata blank;
    blank.title = "   ";
    encodeAACUnchecked(render, scratch.file("blank.m4a"), blank, count, systemFfmpeg());
    EXPECT_EQ(processes, 2);
    EXPECT_EQ(test::probeTags(scratch.file("blank.m4a")).count("title"), 0u);
    processes = 0;
    encodeAACUnchecked(render, scratch.file("plain.m4a"), ExportMetadata{}, count, systemFfmpeg());
    EXPECT_EQ(processes, 1);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"blank.m4a", "plain.m4a", "render.wav"}));
}

TEST(AacEncoder, FailuresLeaveTheOldFileAndNoRawOrStagingFile) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    std::filesystem::create_directory(scratch.file("out"));
    const std::string destination = scratch.file("out/song.m4a");
    test::writeBytes(destination, "previous m4a");
    ExportMetadata metadata;
    metadata.title = "T";

    // The encode fails after writing part of its output.
    test::writeScript(scratch.file("broken"), "for last; do :; done; printf 'part' > \"${last#file:}\"; echo 'Conversion failed!' >&2; exit 1");
    // The encode works, the tagged copy fails without a word.
    test::writeScript(scratch.file("untaggable"),
                      "case \" $* \" in *' -c copy '*) exit 5;; esac; exec " + test::ffmpegPath() + " \"$@\"");
    struct Case {
        std::string program;
        int code;
        std::string description;
    };
    const Case cases[] = {
        {scratch.file("broken"), 1, "Conversion failed!\n"},
        {scratch.file("untaggable"), 1, "Writing M4A metadata failed."},
    };
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.program);
        ExportTools tools;
        tools.ffmpeg = failure.program;
        try {
            encodeAACUnchecked(render, destination, metadata, {}, tools);
            ADD_FAILURE() << "no failure";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.code(), failure.code);
            EXPECT_EQ(error.description(), failure.description);
        }
        EXPECT_EQ(test::readBytes(destination), "previous m4a");
        EXPECT_EQ(scratch.entries(scratch.file("out")), std::vector<std::string>{"song.m4a"});
    }
}

}  // namespace aac_encoder_test
}  // namespace velmar::exporting
