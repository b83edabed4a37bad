// The readable message of a failed engine run, from the standard-error texts the engine (or a
// packaged interpreter before it) leaves behind. Expected messages are the fixed sentences
// users see, written out here in full.
#include "bridge/engine_error.h"

#include <signal.h>

#include <string>

#include <gtest/gtest.h>

namespace velmar::bridge {
namespace engine_error_test {

const std::string TRACEBACK_HEAD =
    "Traceback (most recent call last):\n"
    "  File \"/opt/velmar/engine.py\", line 812, in main\n"
    "    audio = load_audio(path)\n"
    "  File \"/opt/velmar/audio.py\", line 40, in load_audio\n"
    "    with sf.SoundFile(path) as f:\n";

const std::string NOT_AUDIO = "This file is not in an audio format Velmar can read, or it is damaged.";
const std::string CANNOT_OPEN = "This file could not be opened. It may have been moved, renamed, or deleted.";

struct Row {
    const char* name;
    std::string standardError;
    std::string readable;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class ReadableMessage : public ::testing::TestWithParam<Row> {};

TEST_P(ReadableMessage, LastExceptionLineDecides) {
    const Row& row = GetParam();
    EXPECT_EQ(EngineError::readableProcessError(row.standardError), row.readable);
    EXPECT_EQ(EngineError::processFailed(row.standardError).errorDescription(), "Engine error: " + row.readable);
}

// A type of `length` characters: a dotted module prefix, then a name ending in "Error".
std::string dottedType(std::size_t length) {
    const std::string head = "pkg.";
    return head + std::string(length - head.size() - 5, 'B') + "Error";
}

INSTANTIATE_TEST_SUITE_P(
    EngineError, ReadableMessage,
    ::testing::Values(
        Row{"libsndfile_format_not_recognised",
            TRACEBACK_HEAD + "soundfile.LibsndfileError: Error opening 'song.xyz': Format not recognised.\n", NOT_AUDIO},
        Row{"american_spelling_any_capitals", "LibsndfileError: FORMAT NOT RECOGNIZED", NOT_AUDIO},
        Row{"soundfile_error_same_rules", "soundfile.SoundFileError: format not recognised", NOT_AUDIO},
        Row{"libsndfile_system_error",
            "LibsndfileError: Error opening 'gone.wav': System error : No such file or directory.", CANNOT_OPEN},
        Row{"libsndfile_no_such_file", "LibsndfileError: no such file", CANNOT_OPEN},
        Row{"libsndfile_other_keeps_capitals", "a.b.LibsndfileError: Unspecified Internal Error in Libsndfile.",
            "This audio file could not be read: Unspecified Internal Error in Libsndfile."},
        Row{"file_not_found_message_with_colons",
            "FileNotFoundError: [Errno 2] No such file or directory: '/music/a:b.wav'",
            "This file could not be found. It may have been moved, renamed, or deleted."},
        Row{"permission", "PermissionError: [Errno 13] Permission denied: '/music/a.wav'",
            "Velmar is not allowed to read this file. Check its permissions, or copy it somewhere else and try again."},
        Row{"folder", "IsADirectoryError: [Errno 21] Is a directory: '/music'", "That is a folder, not an audio file."},
        Row{"memory_with_empty_message", "MemoryError:",
            "This track is too large to process with the memory available. Close other apps, or master a shorter "
            "section."},
        Row{"decoder_failed",
            "subprocess.CalledProcessError: Command '['ffmpeg', '-i', 'x.mp3']' returned non-zero exit status 1.",
            "This file could not be decoded. Try converting it to WAV or AIFF first."},
        Row{"silent_value_error_shows_message_alone", "ValueError: input is silent", "input is silent"},
        Row{"no_audible_signal",
            "ValueError: The selected audio contains no audible signal. Check that the source file was exported "
            "with audio, then try again.",
            "The selected audio contains no audible signal. Check that the source file was exported with audio, "
            "then try again."},
        Row{"other_value_error_shows_message_alone", "ValueError:   bad tonal plan\t", "bad tonal plan"},
        Row{"dotted_key_error_message_alone", "builtins.KeyError: 'preset'", "'preset'"},
        Row{"class_without_message", "RuntimeError:", bridge::EngineError::UNEXPLAINED},
        Row{"chained_traceback_last_exception_wins",
            TRACEBACK_HEAD + "FileNotFoundError: [Errno 2] No such file\n\n"
                             "During handling of the above exception, another exception occurred:\n\n" +
                TRACEBACK_HEAD + "ValueError: wrapped failure\n",
            "wrapped failure"},
        Row{"joining_and_frame_lines_never_shown",
            "log line\nThe above exception was the direct cause of the following exception:\n"
            "During handling of the above exception, another exception occurred:\n"
            "    File \"/opt/velmar/engine.py\", line 3, in main",
            "log line"},
        Row{"log_line_after_exception_line", "ValueError: first\nwriting report", "first"},
        Row{"packager_lines_skipped", "engine starting\n[PYI-4242:ERROR] Failed to execute script 'engine'",
            "engine starting"},
        Row{"note_is_not_an_exception", "some log\nnote: something", "note: something"},
        Row{"space_in_type", "my type Error:  x", "my type Error:  x"},
        Row{"hyphen_in_type", "my-typeError:  x", "my-typeError:  x"},
        Row{"digit_first", "9Error:  x", "9Error:  x"},
        Row{"unicode_letters_in_type", "m\xc3\xb3" "dulo.\xc3\x89tatError:  x ", "x"},
        Row{"type_of_80_characters", dottedType(80) + ":  m", "m"},
        Row{"type_of_81_characters", dottedType(81) + ":  m", dottedType(81) + ":  m"},
        Row{"lone_exception_name", TRACEBACK_HEAD + "KeyboardInterrupt\n", "KeyboardInterrupt"},
        Row{"usage_text_shows_error_line",
            "usage: velmar-engine analyze [-h] [--intent {transparent,balanced,competitive}]\n"
            "                             input\n"
            "velmar-engine analyze: error: argument --intent: invalid choice: 'x'\n",
            "velmar-engine analyze: error: argument --intent: invalid choice: 'x'"},
        Row{"only_skipped_lines_give_input_back",
            "Traceback (most recent call last):\n  File \"/x.py\", line 1, in <module>\n",
            "Traceback (most recent call last):\n  File \"/x.py\", line 1, in <module>\n"},
        Row{"empty", "", ""}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(EngineError, ParseExceptionSplitsAtFirstColonAndTrimsBlanksOnly) {
    const auto parsed = EngineError::parseException("FileNotFoundError: \t[Errno 2] x: 'y' \t");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->first, "FileNotFoundError");
    EXPECT_EQ(parsed->second, "[Errno 2] x: 'y'");
    EXPECT_FALSE(EngineError::parseException("no colon Error").has_value());
    EXPECT_FALSE(EngineError::parseException(": message").has_value());
    EXPECT_TRUE(EngineError::parseException("_private.CustomException:").has_value());
}

TEST(EngineError, ShortTypeNameIsLastDottedPiece) {
    EXPECT_EQ(EngineError::shortTypeName("soundfile.LibsndfileError"), "LibsndfileError");
    EXPECT_EQ(EngineError::shortTypeName("ValueError"), "ValueError");
    EXPECT_EQ(EngineError::shortTypeName("a.KeyError."), "KeyError");
    EXPECT_EQ(EngineError::shortTypeName("..."), "...");
}

TEST(EngineError, MessagesOfTheThreeCases) {
    EXPECT_EQ(EngineError::engineNotFound("/opt/velmar/engine").errorDescription(),
              "The bundled mastering engine is missing. Please reinstall Velmar.");
    EXPECT_EQ(EngineError::badJSON("could not encode stems").errorDescription(),
              "Could not parse engine output: could not encode stems");
    const EngineError failed = EngineError::processFailed("ValueError: input is silent");
    EXPECT_EQ(failed.value(), "ValueError: input is silent");  // the raw text is kept
    EXPECT_STREQ(failed.what(), "Engine error: input is silent");
}

// A stopped engine's log ends in whatever it was doing: that line is no failure to show.
TEST(EngineError, AnEngineStoppedBySignalSaysSoInsteadOfItsLastLogLine) {
    const char* progress = "Loading song\nAnalyzed: -15.78 LUFS, -1.02 dBTP";
    EXPECT_EQ(EngineError::processFailed(progress, SIGKILL).errorDescription(),
              "Engine error: The engine was stopped before it finished (SIGKILL). The computer may have run out of "
              "memory: close other apps and try again.");
    EXPECT_EQ(EngineError::processFailed(progress, SIGTERM).errorDescription(),
              "Engine error: The engine was stopped before it finished (SIGTERM).");
    EXPECT_EQ(EngineError::processFailed("", SIGSEGV).errorDescription(),
              "Engine error: The engine was stopped before it finished (SIGSEGV).");
    // A failure the engine named before it was stopped still decides, and a run that ended by
    // itself reads as before.
    EXPECT_EQ(EngineError::processFailed("Traceback (most recent call last):\nValueError: bad plan", SIGKILL)
                  .errorDescription(),
              "Engine error: bad plan");
    EXPECT_EQ(EngineError::processFailed(progress).errorDescription(), "Engine error: Analyzed: -15.78 LUFS, -1.02 dBTP");
    EXPECT_EQ(EngineError::processFailed(progress, SIGKILL).value(), "Loading song\nAnalyzed: -15.78 LUFS, -1.02 dBTP");
    EXPECT_EQ(EngineError::processFailed(progress, SIGKILL).stoppedBy(), SIGKILL);
}

}  // namespace
}  // namespace velmar::bridge
