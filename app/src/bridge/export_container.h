#pragma once
// The container check of a finished export: the first bytes of the file must carry the
// signature of the format it was exported as, before anything measures or replaces it.
#include <stdexcept>
#include <string>
#include <vector>

#include "model/processing/setting_enums.h"
#include "model/reports/analysis.h"
#include "model/reports/export_quality.h"

namespace velmar::bridge {

// The container does not match its format; what() is the sentence shown to the user. In the
// export error domain it is code 31.
class ExportContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static constexpr int CODE = 31;
};

// The measured file does not match the render it was made from; what() is the sentence shown
// to the user. In the export error domain it is code 30.
class ExportVerificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static constexpr int CODE = 30;
};

// The verdict on one finished export file.
struct ExportQualityAssessment {
    // Softer findings that travel with the file, in the order evaluate() builds them.
    std::vector<std::string> warnings;
    // The moments the engine flagged, in time order; empty when it reported none.
    std::vector<model::ExportQualityHotspot> hotspots;
    model::ExportQualityMeasurement measurement;

    // Reads the first 12 bytes of `file`. Throws ExportContainerError ("The finished file has
    // an invalid 24-bit WAV header. The previous export was left intact.") on a mismatch and
    // std::system_error when the file cannot be opened.
    static void validateContainer(const std::string& file, model::ExportFormat format);
    // Judges what verify-export measured of a file of `format` against `expected`, the analysis
    // of the render the file was made from. Lossy means MP3 and AAC. Rejections, the first that
    // applies, throw ExportVerificationError "The finished file did not pass verification: " +
    // reason + " The previous export was left intact.":
    //   no frames, or a non-finite duration, sample peak or true peak: "no valid audio was decoded."
    //   channels differ: "expected 2 channels, found 1."
    //   sample rate not the expected one (expectedSampleRate): "expected 44100 Hz, found 48000 Hz."
    //     A lossy file of a render at a rate its format has no room for may have any rate of
    //     its format (the encoder chooses); the render's rate is named when it has another.
    //   |duration difference| above 0.15 s (lossy) or 0.015 s: "duration changed by 0.02 seconds."
    //     (signed, measured minus expected)
    //   lossless only, subtype not PCM_24 (24-bit WAV, FLAC) or PCM_16 (16-bit WAV):
    //     "expected PCM_24 audio, found PCM_16 instead." ("unknown" when none was reported)
    //   sample peak below -80 dBFS while the render's is above -70: "the audio is unexpectedly silent."
    // Warnings, in this order: "Loudness changed by 0.5 LU" (absolute difference above 0.75 LU
    // lossy, 0.35 LU otherwise), or "Loudness could not be measured" when the loudness is not
    // comparable and the render lasts 0.4 s or more; "True peak -0.7 dBTP exceeds the -1.0 dBTP
    // ceiling" when the true peak is more than 0.2 dB above the ceiling.
    static ExportQualityAssessment evaluate(const model::ExportQualityMeasurement& measurement,
                                            const model::Analysis& expected, model::ExportFormat format,
                                            double ceilingDBTP);
    // The sample rate a file of `format` made from a render at `renderRate` has: the render's
    // own for the lossless formats; for MP3 (lame: 8000, 11025, 12000, 16000, 22050, 24000,
    // 32000, 44100, 48000 Hz) and AAC (the same and 64000, 88200, 96000 Hz) the render's rate
    // when the format has it, its highest rate for a render at or above that, and 0 for a rate
    // between the format's, which the encoder resamples to one of them by rules of its own.
    static int expectedSampleRate(model::ExportFormat format, int renderRate);
    // "24-bit WAV", "16-bit WAV", "High Quality MP3", "High Quality AAC", "FLAC (Lossless)".
    static std::string formatName(model::ExportFormat format);
};

}  // namespace velmar::bridge
