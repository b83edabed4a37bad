// The container test and the judgement of a measured export, the records of a finished export,
// and the encode-and-verify step with a scripted engine and with the real engine and tools.
#include "exporting/export_verification.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/audio_decode.h"
#include "bridge/private_temp_folder.h"
#include "exporting/export_error.h"
#include "exporting/export_review.h"
#include "exporting/file_true_peak.h"
#include "unit/comma_locale.h"
#include "unit/exporting/export_test_support.h"
#include "unit/exporting/lossy_test_music.h"

namespace velmar::exporting {
namespace export_verification_test {

using bridge::ExportQualityAssessment;
using model::ExportFormat;
using model::ExportQualityHotspot;
using model::ExportQualityMeasurement;
using test::ScratchFolder;
using namespace std::string_literals;

// A render of 10 s, stereo, 44.1 kHz, -14 LUFS, sample peak -1 dBFS.
model::Analysis render() {
    model::Analysis analysis;
    analysis.sampleRate = 44100;
    analysis.channels = 2;
    analysis.durationSec = 10.0;
    analysis.lufs = -14.0;
    analysis.samplePeakDB = -1.0;
    analysis.truePeakDB = -1.0;
    return analysis;
}

// A measurement that matches render() exactly, as a 24-bit file.
ExportQualityMeasurement matching() {
    ExportQualityMeasurement m;
    m.sampleRate = 44100;
    m.channels = 2;
    m.frames = 441000;
    m.durationSec = 10.0;
    m.subtype = "PCM_24";
    m.lufs = -14.0;
    m.samplePeakDB = -1.0;
    m.truePeakDB = -1.0;
    return m;
}

std::string rejected(const std::string& reason) {
    return "The finished file did not pass verification: " + reason + " The previous export was left intact.";
}

TEST(ExportContainer, SignaturesOfEachFormat) {
    ScratchFolder scratch;
    struct Case {
        std::string bytes;
        ExportFormat format;
        bool valid;
    };
    const Case cases[] = {
        {std::string("RF64\xff\xff\xff\xffWAVEds64", 16), ExportFormat::wav24, true},
        {"RIFF\x24\0\0\0WAVEfmt "s, ExportFormat::wav16, true},
        {std::string("RIFF\x24\0\0\0WAV", 11), ExportFormat::wav24, false},
        {"\xff\xfb\x90\x64"s, ExportFormat::mp3High, true},
        {"ID3\x04"s, ExportFormat::mp3High, true},
        {"\xff\xd0\x90\x64"s, ExportFormat::mp3High, false},
        {std::string("\0\0\0\x20" "ftypM4A ", 12), ExportFormat::aacHigh, true},
        {"fLaC\0\0\0\x22"s, ExportFormat::flacHigh, true},
        {"RIFF\x24\0\0\0WAVE"s, ExportFormat::flacHigh, false},
    };
    for (const Case& c : cases) {
        const std::string file = scratch.file("file");
        test::writeBytes(file, c.bytes);
        const std::string label = formatLabel(c.format);
        if (c.valid) {
            EXPECT_NO_THROW(ExportQualityAssessment::validateContainer(file, c.format)) << label;
            continue;
        }
        try {
            ExportQualityAssessment::validateContainer(file, c.format);
            ADD_FAILURE() << label;
        } catch (const bridge::ExportContainerError& error) {
            const ExportError wrapped = exportError(c.format, error);
            EXPECT_EQ(wrapped.code(), 31);
            EXPECT_EQ(wrapped.description(), label + " export failed: The finished file has an invalid " + label +
                                                 " header. The previous export was left intact.");
        }
    }
}

TEST(ExportJudgement, RejectionsAndWarnings) {
    using Change = std::function<void(ExportQualityMeasurement&, model::Analysis&)>;
    struct Case {
        const char* name;
        ExportFormat format;
        Change change;
        std::string rejection;               // empty: accepted
        std::vector<std::string> warnings;  // when accepted
    };
    const auto subtype = [](const char* s) { return [s](ExportQualityMeasurement& m, model::Analysis&) { m.subtype = s; }; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"matching", ExportFormat::wav24, [](auto&, auto&) {}, "", {}},
        {"no frames", ExportFormat::wav24, [](auto& m, auto&) { m.frames = 0; }, "no valid audio was decoded.", {}},
        {"NaN true peak", ExportFormat::mp3High, [nan](auto& m, auto&) { m.truePeakDB = nan; },
         "no valid audio was decoded.", {}},
        {"channels", ExportFormat::flacHigh, [](auto& m, auto&) { m.channels = 1; }, "expected 2 channels, found 1.", {}},
        {"rate", ExportFormat::wav24, [](auto& m, auto&) { m.sampleRate = 48000; },
         "expected 44100 Hz, found 48000 Hz.", {}},
        {"24-bit WAV measured PCM_16", ExportFormat::wav24, subtype("PCM_16"),
         "expected PCM_24 audio, found PCM_16 instead.", {}},
        {"FLAC measured PCM_16", ExportFormat::flacHigh, subtype("PCM_16"),
         "expected PCM_24 audio, found PCM_16 instead.", {}},
        {"16-bit WAV without a subtype", ExportFormat::wav16, [](auto& m, auto&) { m.subtype.reset(); },
         "expected PCM_16 audio, found unknown instead.", {}},
        {"16-bit WAV", ExportFormat::wav16, subtype("PCM_16"), "", {}},
        {"MP3 never judged by subtype", ExportFormat::mp3High, subtype("PCM_16"), "", {}},
        {"AAC without a subtype", ExportFormat::aacHigh, [](auto& m, auto&) { m.subtype.reset(); }, "", {}},
        {"lossy 0.1 s longer", ExportFormat::aacHigh, [](auto& m, auto&) { m.durationSec = 10.1; }, "", {}},
        {"lossy 0.2 s shorter", ExportFormat::mp3High, [](auto& m, auto&) { m.durationSec = 9.8; },
         "duration changed by -0.20 seconds.", {}},
        {"lossless 0.02 s longer", ExportFormat::flacHigh, [](auto& m, auto&) { m.durationSec = 10.02; },
         "duration changed by 0.02 seconds.", {}},
        {"normal render measured silent", ExportFormat::wav24, [](auto& m, auto&) { m.samplePeakDB = -80.5; },
         "the audio is unexpectedly silent.", {}},
        {"near-silent render exported as near-silence", ExportFormat::wav24,
         [](auto& m, auto& e) {
             e.samplePeakDB = -75.0;
             m.samplePeakDB = -75.0;
             m.lufs.reset();
             e.lufs = -70.0;
         },
         "", {"Loudness could not be measured"}},
        {"0.5 LU off, WAV", ExportFormat::wav24, [](auto& m, auto&) { m.lufs = -14.5; }, "", {"Loudness changed by 0.5 LU"}},
        {"0.5 LU off, FLAC", ExportFormat::flacHigh, [](auto& m, auto&) { m.lufs = -13.5; }, "",
         {"Loudness changed by 0.5 LU"}},
        {"0.5 LU off, MP3", ExportFormat::mp3High, [](auto& m, auto&) { m.lufs = -14.5; }, "", {}},
        {"0.5 LU off, AAC", ExportFormat::aacHigh, [](auto& m, auto&) { m.lufs = -14.5; }, "", {}},
        {"0.8 LU off, AAC", ExportFormat::aacHigh, [](auto& m, auto&) { m.lufs = -14.8; }, "",
         {"Loudness changed by 0.8 LU"}},
        {"true peak -0.85", ExportFormat::mp3High, [](auto& m, auto&) { m.truePeakDB = -0.85; }, "", {}},
        {"true peak -0.7", ExportFormat::mp3High, [](auto& m, auto&) { m.truePeakDB = -0.7; }, "",
         {"True peak -0.7 dBTP exceeds the -1.0 dBTP ceiling"}},
        {"no loudness, 0.39 s render", ExportFormat::wav24,
         [](auto& m, auto& e) {
             m.lufs.reset();
             e.durationSec = 0.39;
             m.durationSec = 0.39;
         },
         "", {}},
        {"no loudness, 0.4 s render", ExportFormat::wav24,
         [](auto& m, auto& e) {
             m.lufs.reset();
             e.durationSec = 0.4;
             m.durationSec = 0.4;
         },
         "", {"Loudness could not be measured"}},
        {"loudness and true peak, in that order", ExportFormat::wav24,
         [](auto& m, auto&) {
             m.lufs = -13.0;
             m.truePeakDB = 0.3;
         },
         "", {"Loudness changed by 1.0 LU", "True peak 0.3 dBTP exceeds the -1.0 dBTP ceiling"}},
        // lame writes renders above 48 kHz as 48 kHz MPEG-1 audio.
        {"MP3 of a 96 kHz render at 48 kHz", ExportFormat::mp3High, [](auto& m, auto& e) {
             e.sampleRate = 96000;
             m.sampleRate = 48000;
         }, "", {}},
        {"MP3 of an 88.2 kHz render at 48 kHz", ExportFormat::mp3High, [](auto& m, auto& e) {
             e.sampleRate = 88200;
             m.sampleRate = 48000;
         }, "", {}},
        {"AAC of a 96 kHz render keeps its rate", ExportFormat::aacHigh, [](auto& m, auto& e) {
             e.sampleRate = 96000;
             m.sampleRate = 48000;
         }, "expected 96000 Hz, found 48000 Hz.", {}},
        // The first rejection in order wins.
        {"channels before rate", ExportFormat::wav24, [](auto& m, auto&) {
             m.channels = 1;
             m.sampleRate = 48000;
         }, "expected 2 channels, found 1.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportQualityMeasurement m = matching();
        model::Analysis e = render();
        c.change(m, e);
        try {
            const ExportQualityAssessment assessment = ExportQualityAssessment::evaluate(m, e, c.format, -1.0);
            EXPECT_EQ(c.rejection, "");
            EXPECT_EQ(assessment.warnings, c.warnings);
            EXPECT_EQ(assessment.measurement, m);
        } catch (const bridge::ExportVerificationError& error) {
            EXPECT_EQ(error.what(), rejected(c.rejection));
            EXPECT_EQ(exportError(c.format, error).code(), 30);
        }
    }
}

// Every render rate the engine accepts (8 to 384 kHz), for each lossy format: the rate the file
// must have, by the encoders' own lists (lame's MPEG rates up to 48 kHz; the AAC encoder's up to
// 96 kHz); 0 where the format has no such rate and any of its own is taken.
TEST(ExportJudgement, EveryRenderRateOfEachLossyFormat) {
    struct Case {
        int render;
        int mp3;
        int aac;
    };
    const Case cases[] = {
        {8000, 8000, 8000},       {11025, 11025, 11025},   {12000, 12000, 12000},   {16000, 16000, 16000},
        {18900, 0, 0},            {22050, 22050, 22050},   {24000, 24000, 24000},   {32000, 32000, 32000},
        {37800, 0, 0},            {44056, 0, 0},           {44100, 44100, 44100},   {47999, 0, 0},
        {48000, 48000, 48000},    {48001, 48000, 0},       {50000, 48000, 0},       {64000, 48000, 64000},
        {88200, 48000, 88200},    {95999, 48000, 0},       {96000, 48000, 96000},   {96001, 48000, 96000},
        {176400, 48000, 96000},   {192000, 48000, 96000},  {352800, 48000, 96000},  {384000, 48000, 96000},
    };
    const int mp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    const int aacRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.render);
        EXPECT_EQ(ExportQualityAssessment::expectedSampleRate(ExportFormat::mp3High, c.render), c.mp3);
        EXPECT_EQ(ExportQualityAssessment::expectedSampleRate(ExportFormat::aacHigh, c.render), c.aac);
        for (const ExportFormat lossless : {ExportFormat::wav24, ExportFormat::wav16, ExportFormat::flacHigh}) {
            EXPECT_EQ(ExportQualityAssessment::expectedSampleRate(lossless, c.render), c.render);
        }
        // The judgement takes the file at that rate, or at any of its format's rates where 0.
        for (const auto& [format, expected, list] :
             {std::tuple{ExportFormat::mp3High, c.mp3, std::vector<int>(std::begin(mp3Rates), std::end(mp3Rates))},
              std::tuple{ExportFormat::aacHigh, c.aac, std::vector<int>(std::begin(aacRates), std::end(aacRates))}}) {
            model::Analysis e = render();
            e.sampleRate = c.render;
            for (const int fileRate : {8000, 22050, 32000, 44100, 48000, 64000, 96000, 192000, c.render}) {
                ExportQualityMeasurement m = matching();
                m.sampleRate = fileRate;
                const bool fits = expected != 0 ? fileRate == expected
                                                : std::find(list.begin(), list.end(), fileRate) != list.end();
                try {
                    ExportQualityAssessment::evaluate(m, e, format, -1.0);
                    EXPECT_TRUE(fits) << formatLabel(format) << " " << fileRate;
                } catch (const bridge::ExportVerificationError& error) {
                    EXPECT_FALSE(fits) << formatLabel(format) << " " << fileRate;
                    EXPECT_EQ(error.what(), rejected("expected " + std::to_string(expected != 0 ? expected : c.render) +
                                                     " Hz, found " + std::to_string(fileRate) + " Hz."));
                }
            }
        }
    }
}

// The loudness tolerances on each side: 0.75 LU for the lossy formats, 0.35 LU for the others
// (the change as measured, before its one-decimal text), in both directions.
TEST(ExportJudgement, LoudnessToleranceOnEachSide) {
    struct Case {
        ExportFormat format;
        double change;
        bool warned;
    };
    const Case cases[] = {
        {ExportFormat::mp3High, 0.74, false}, {ExportFormat::mp3High, 0.76, true},
        {ExportFormat::aacHigh, -0.74, false}, {ExportFormat::aacHigh, -0.76, true},
        {ExportFormat::wav24, 0.34, false},   {ExportFormat::wav24, 0.36, true},
        {ExportFormat::flacHigh, -0.34, false}, {ExportFormat::wav16, -0.36, true},
    };
    for (const Case& c : cases) {
        ExportQualityMeasurement m = matching();
        if (c.format == ExportFormat::wav16) m.subtype = "PCM_16";
        m.lufs = -14.0 + c.change;
        const ExportQualityAssessment a = ExportQualityAssessment::evaluate(m, render(), c.format, -1.0);
        EXPECT_EQ(a.warnings.size(), c.warned ? 1u : 0u) << formatLabel(c.format) << " " << c.change;
    }
}

// The MP3 frame sync: 0xFF then a byte with its top three bits set (0xE0 and up).
TEST(ExportContainer, Mp3FrameSyncOnEachSide) {
    ScratchFolder scratch;
    const std::string file = scratch.file("file");
    for (const auto& [second, valid] : {std::pair{0xE0, true}, std::pair{0xDF, false}, std::pair{0xFF, true}}) {
        test::writeBytes(file, std::string{'\xFF', static_cast<char>(second), '\x90', '\x64'});
        if (valid) {
            EXPECT_NO_THROW(ExportQualityAssessment::validateContainer(file, ExportFormat::mp3High)) << second;
        } else {
            EXPECT_THROW(ExportQualityAssessment::validateContainer(file, ExportFormat::mp3High),
                         bridge::ExportContainerError)
                << second;
        }
    }
    // 0xFE is no sync byte, and "ID" is not "ID3".
    test::writeBytes(file, "\xFE\xFB\x90\x64"s);
    EXPECT_THROW(ExportQualityAssessment::validateContainer(file, ExportFormat::mp3High), bridge::ExportContainerError);
    test::writeBytes(file, "ID\x04\x00"s);
    EXPECT_THROW(ExportQualityAssessment::validateContainer(file, ExportFormat::mp3High), bridge::ExportContainerError);
}

ExportQualityHotspot hotspot(const char* kind, double timeSec) { return {kind, timeSec, "A click.", std::nullopt}; }

TEST(ExportRecords, HotspotsWarningsAndMoments) {
    EXPECT_EQ(hotspotIdentity(hotspot("click", 12.5)), "click-12.5");
    EXPECT_EQ(hotspotIdentity(hotspot("click", 3.0)), "click-3.0");
    EXPECT_EQ(hotspotIdentity(hotspot("true_peak", 0.1 + 0.2)), "true_peak-0.30000000000000004");

    ExportQualityMeasurement m = matching();
    m.hotspots = std::vector<ExportQualityHotspot>{hotspot("click", 1.0), hotspot("clipping", 2.0)};
    const ExportQualityAssessment withMoments = ExportQualityAssessment::evaluate(m, render(), ExportFormat::wav24, -1.0);
    EXPECT_EQ(withMoments.hotspots, *m.hotspots);
    EXPECT_TRUE(ExportQualityAssessment::evaluate(matching(), render(), ExportFormat::wav24, -1.0).hotspots.empty());

    FinishedExportReview wav;
    wav.name = "song_24bit.wav";
    wav.assessment.warnings = {"Loudness changed by 0.5 LU", "True peak -0.7 dBTP exceeds the -1.0 dBTP ceiling"};
    wav.assessment.hotspots = {hotspot("click", 1.0), hotspot("click", 4.0), hotspot("mono", 2.0)};
    FinishedExportReview mp3;
    mp3.name = "song_320.mp3";
    mp3.assessment.warnings = {"Loudness could not be measured"};
    mp3.assessment.hotspots = {hotspot("end", 9.5)};
    EXPECT_NE(wav.id, mp3.id);

    ExportCompletion single;
    single.files = {wav};
    EXPECT_EQ(single.warnings(), wav.assessment.warnings);
    EXPECT_EQ(single.momentCount(), 3u);

    ExportCompletion both;
    both.files = {wav, mp3};
    EXPECT_EQ(both.warnings(), (std::vector<std::string>{
                                   "song_24bit.wav: Loudness changed by 0.5 LU",
                                   "song_24bit.wav: True peak -0.7 dBTP exceeds the -1.0 dBTP ceiling",
                                   "song_320.mp3: Loudness could not be measured"}));
    EXPECT_EQ(both.momentCount(), 4u);
    // The master's own note (a missed loudness target) comes first, named by no file.
    both.masterNotes = {"Target -7 LUFS missed by 1.5 LU"};
    EXPECT_EQ(both.warnings().front(), "Target -7 LUFS missed by 1.5 LU");
    EXPECT_EQ(both.warnings().size(), 4u);
    EXPECT_TRUE(ExportCompletion{}.warnings().empty());
    EXPECT_EQ(ExportCompletion{}.momentCount(), 0u);
}

// Sets an environment variable for the object's lifetime (the fake engine reads its script there).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (previous_) ::setenv(name_, previous_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

std::vector<std::string> reportedArguments(const std::string& report) {
    std::vector<std::string> arguments;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("arg ", 0) == 0) arguments.push_back(line.substr(4));
    }
    return arguments;
}

// The measurement of a 0.4 s, 44.1 kHz stereo 24-bit render, as the engine prints it.
constexpr const char* FAKE_MEASUREMENT =
    R"({"sample_rate": 44100, "channels": CHANNELS, "frames": 17640, "duration_sec": 0.4, "subtype": "PCM_24",)"
    R"( "lufs": -20.0, "sample_peak_db": -12.0, "true_peak_db": -12.0, "hotspots": []})";

std::string fakeMeasurement(int channels) {
    std::string text = FAKE_MEASUREMENT;
    text.replace(text.find("CHANNELS"), 8, std::to_string(channels));
    return text;
}

class ScriptedVerification : public ::testing::Test {
protected:
    ScratchFolder scratch;
    bridge::PrivateTempFolder temp = bridge::PrivateTempFolder::under(scratch.path());
    bridge::EngineRunner engine{VELMAR_FAKE_ENGINE_PATH, temp};
    std::string source = scratch.file("render.wav");
    std::string destination = scratch.file("out/song_24bit.wav");
    model::Analysis expected = [] {
        model::Analysis e = render();
        e.durationSec = 0.4;
        e.lufs = -20.0;
        e.samplePeakDB = -12.0;
        return e;
    }();

    void SetUp() override {
        test::writeRender(source);
        std::filesystem::create_directories(scratch.file("out"));
        test::writeBytes(destination, "previous export");
    }
    std::vector<std::string> outEntries() const { return scratch.entries(scratch.file("out")); }
};

TEST_F(ScriptedVerification, WithoutAnEngineNothingIsMade) {
    const std::string fresh = scratch.file("new/song.mp3");
    try {
        encodeAndVerifyExport(ExportFormat::mp3High, source, fresh, expected, -1.0, model::DitherMode::off, {},
                              nullptr);
        ADD_FAILURE() << "expected a failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 127);
        EXPECT_EQ(error.description(), "The bundled verification engine is unavailable. Export was not completed.");
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.file("new")));
}

TEST_F(ScriptedVerification, AFailedJudgementLeavesTheDestinationAndNoCheckFile) {
    const ScopedVariable printed("VELMAR_FAKE_STDOUT", fakeMeasurement(1));
    try {
        encodeAndVerifyExport(ExportFormat::wav24, source, destination, expected, -1.0, model::DitherMode::off, {},
                              &engine);
        ADD_FAILURE() << "expected a failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 30);
        EXPECT_EQ(error.description(), rejected("expected 2 channels, found 1."));
        EXPECT_EQ(exportError(ExportFormat::wav24, error).description(),
                  "24-bit WAV export failed: " + rejected("expected 2 channels, found 1."));
    }
    EXPECT_EQ(test::readBytes(destination), "previous export");
    EXPECT_EQ(outEntries(), std::vector<std::string>{"song_24bit.wav"});  // no "._velmar_checked_" file
}

TEST_F(ScriptedVerification, APassingFileIsPlacedAndTheCeilingIsWrittenWithAPoint) {
    velmar::test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale (package 'locales')";
    const std::string report = scratch.file("report.txt");
    const ScopedVariable printed("VELMAR_FAKE_STDOUT", fakeMeasurement(2));
    const ScopedVariable reported("VELMAR_FAKE_REPORT", report);
    const ExportQualityAssessment assessment = encodeAndVerifyExport(
        ExportFormat::wav24, source, destination, expected, -1.0, model::DitherMode::off, {}, &engine);
    EXPECT_TRUE(assessment.warnings.empty());
    EXPECT_EQ(test::readBytes(destination), test::readBytes(source));
    EXPECT_EQ(outEntries(), std::vector<std::string>{"song_24bit.wav"});
    const std::vector<std::string> arguments = reportedArguments(report);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], "verify-export");
    EXPECT_EQ(std::filesystem::path(arguments[1]).filename().string().rfind("._velmar_checked_", 0), 0u);
    EXPECT_EQ(std::filesystem::path(arguments[1]).extension(), ".wav");
    EXPECT_EQ(arguments[2], "--ceiling-db");
    EXPECT_EQ(arguments[3], "-1.00");
}

TEST_F(ScriptedVerification, CancellationBeforeTheStartOrDuringTheMeasurement) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(encodeAndVerifyExport(ExportFormat::wav24, source, destination, expected, -1.0,
                                       model::DitherMode::off, {}, &engine, {}, stop.get_token()),
                 bridge::OperationCancelled);
    // The engine ended by the export's handle fails; the step reports the cancellation.
    const ScopedVariable hang("VELMAR_FAKE_HANG", "1");
    std::stop_source during;
    bridge::RenderProcessHandle handle;
    const bridge::RegisterProcess cancelAtStart = [&](const std::shared_ptr<bridge::ChildProcess>& child) {
        handle.set(child);
        during.request_stop();
        handle.terminate();
    };
    EXPECT_THROW(encodeAndVerifyExport(ExportFormat::wav24, source, destination, expected, -1.0,
                                       model::DitherMode::off, {}, &engine, cancelAtStart, during.get_token()),
                 bridge::OperationCancelled);
    EXPECT_EQ(test::readBytes(destination), "previous export");
    EXPECT_EQ(outEntries(), std::vector<std::string>{"song_24bit.wav"});
}

// The real engine, lame and ffmpeg on generated masters.
class RealVerification : public ::testing::Test {
protected:
    ScratchFolder scratch;
    bridge::PrivateTempFolder temp = bridge::PrivateTempFolder::under(scratch.path());
    bridge::EngineRunner engine{test::enginePath(), temp};

    // The render's own measurement as the analysis the export is judged against.
    model::Analysis analysisOf(const std::string& master) {
        const ExportQualityMeasurement m = engine.measureExport(master, ExportFormat::wav24, -1.0);
        model::Analysis e;
        e.sampleRate = m.sampleRate;
        e.channels = m.channels;
        e.durationSec = m.durationSec;
        e.lufs = m.lufs.value_or(-70.0);
        e.samplePeakDB = m.samplePeakDB;
        e.truePeakDB = m.truePeakDB;
        return e;
    }
};

TEST_F(RealVerification, LossyExportsOfAHotMasterMeetTheCeiling) {
    const std::string master = scratch.file("master.wav");
    test::writeMusicMaster(master, test::MusicKind::rock, 44100, 6.0, -0.1);
    const model::Analysis expected = analysisOf(master);
    EXPECT_NEAR(expected.truePeakDB, -0.1, 0.3);  // libebur128 set it, the engine measured it
    std::cout << "master: verify-export true peak " << expected.truePeakDB << " dBTP\n";
    struct Case {
        ExportFormat format;
        const char* name;
    };
    for (const Case& c : {Case{ExportFormat::mp3High, "song_320.mp3"}, Case{ExportFormat::aacHigh, "song_256.m4a"}}) {
        SCOPED_TRACE(c.name);
        const std::string destination = scratch.file(std::string("out/") + c.name);
        // The ceiling reaches the engine as "-1.00" whatever the locale.
        velmar::test::CommaLocale comma;
        const ExportQualityAssessment assessment = encodeAndVerifyExport(
            c.format, master, destination, expected, -1.0, model::DitherMode::off, {}, &engine);
        EXPECT_TRUE(std::filesystem::exists(destination));
        EXPECT_LE(assessment.measurement.truePeakDB, -0.8);
        for (const std::string& warning : assessment.warnings) EXPECT_EQ(warning.rfind("True peak", 0), std::string::npos) << warning;
        std::cout << c.name << ": verify-export true peak " << assessment.measurement.truePeakDB << " dBTP, "
                  << assessment.warnings.size() << " warning(s)";
        for (const std::string& warning : assessment.warnings) std::cout << " [" << warning << "]";
        std::cout << "\n";
    }
    EXPECT_EQ(scratch.entries(scratch.file("out")), (std::vector<std::string>{"song_256.m4a", "song_320.mp3"}));
    // The decode the engine measured was the loop's own, and it is gone, also after a rejection.
    EXPECT_TRUE(scratch.entries(temp.path()).empty());
    model::Analysis mono = expected;
    mono.channels = 1;
    try {
        encodeAndVerifyExport(ExportFormat::mp3High, master, scratch.file("out/mono.mp3"), mono, -1.0,
                              model::DitherMode::off, {}, &engine);
        ADD_FAILURE() << "expected a rejection";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 30);
    }
    EXPECT_TRUE(scratch.entries(temp.path()).empty());
    EXPECT_EQ(scratch.entries(scratch.file("out")), (std::vector<std::string>{"song_256.m4a", "song_320.mp3"}));
}

TEST_F(RealVerification, AnMp3OfAHighRateRenderIsCheckedAt48kHz) {
    for (const int rate : {96000, 88200}) {
        SCOPED_TRACE(rate);
        const std::string master = scratch.file("master-" + std::to_string(rate) + ".wav");
        test::writeMusicMaster(master, test::MusicKind::electronic, rate, 2.0, -1.0);
        const std::string destination = scratch.file("out/song-" + std::to_string(rate) + ".mp3");
        const ExportQualityAssessment assessment = encodeAndVerifyExport(
            ExportFormat::mp3High, master, destination, analysisOf(master), -1.0, model::DitherMode::off, {}, &engine);
        EXPECT_EQ(assessment.measurement.sampleRate, 48000);
    }
}

}  // namespace export_verification_test
}  // namespace velmar::exporting
