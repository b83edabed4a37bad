#include "exporting/flac_encoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include "bridge/engine_error.h"
#include "exporting/export_error.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace flac_encoder_test {

using test::ScratchFolder;

bridge::EngineRunner engine() {
    return bridge::EngineRunner(test::enginePath(), bridge::PrivateTempFolder::forCurrentUser());
}

TEST(FlacEncoder, WithoutAnEngineNothingStarts) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    try {
        encodeFLAC(render, scratch.file("new/song.flac"), nullptr);
        FAIL() << "no failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 127);
        EXPECT_EQ(error.description(), "The bundled FLAC encoder is unavailable. Please reinstall Velmar.");
    }
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"render.wav"});
}

TEST(FlacEncoder, TheFileReadsBackAs24BitFlacOfTheRender) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const std::string destination = scratch.file("song_lossless.flac");
    const bridge::EngineRunner runner = engine();
    int processes = 0;
    encodeFLAC(render, destination, &runner, [&](const auto&) { ++processes; });
    EXPECT_EQ(processes, 1);
    const test::AudioFacts facts = test::readFacts(destination);
    EXPECT_EQ(facts.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    const test::AudioFacts source = test::readFacts(render);
    EXPECT_EQ(facts.frames, source.frames);
    EXPECT_EQ(facts.channels, source.channels);
    EXPECT_EQ(facts.sampleRate, source.sampleRate);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"render.wav", "song_lossless.flac"}));
}

TEST(FlacEncoder, AnEngineFailureIsPassedOnAndLeavesTheOldFile) {
    ScratchFolder scratch;
    test::writeBytes(scratch.file("render.wav"), "not audio");
    const std::string destination = scratch.file("song.flac");
    test::writeBytes(destination, "previous flac");
    const bridge::EngineRunner runner = engine();
    EXPECT_THROW(encodeFLAC(scratch.file("render.wav"), destination, &runner), bridge::EngineError);
    EXPECT_EQ(test::readBytes(destination), "previous flac");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"render.wav", "song.flac"}));
}

}  // namespace flac_encoder_test
}  // namespace velmar::exporting
