#pragma once
// The second music-context model: a music tagger that hears 3 s excerpts at 16 kHz as 96-band
// log-mel spectrograms of 187 frames and scores 50 tags; the tags are mapped onto the nine genre
// families and averaged over the excerpts into a `MusicNNContext`.
//
// Every operation is a pure function of its arguments except `model()` and `melMatrix()`, made once
// per process (two threads arriving first wait for one maker) and afterwards only read. Nothing
// here throws, logs or shows anything: whatever fails drops its excerpt.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/reports/smart_context.h"
#include "smart/nn/model.h"

class QSettings;

namespace velmar::smart {

class MusicNNContextProvider {
public:
    static constexpr int SAMPLE_RATE = 16000;
    static constexpr int EXCERPT_SAMPLES = 48000;     // 3 s
    static constexpr int CONVERTER_CAPACITY = 48512;  // frames the conversion may deliver
    static constexpr int FRAMES = 187;
    static constexpr int HOP = 256;
    static constexpr int BINS = 257;
    static constexpr int BANDS = 96;
    static constexpr int TAGS = 50;
    static constexpr double MINIMUM_RMS = 0.00005;
    static constexpr const char* INPUT_NAME = "log_mel";
    static constexpr const char* OUTPUT_NAME = "Identity";

    // The record for the excerpts starting at `starts` (seconds) of the file at `path`, or nothing.
    // Reads no file unless MusicNNFeature::isEnabled(preferences) and the model loaded. Slow.
    static std::optional<model::MusicNNContext> analyze(const std::string& path, const std::vector<double>& starts,
                                                        const QSettings& preferences);
    // The same with the switch already decided and `tagger` the model (null: nothing, no file read).
    static std::optional<model::MusicNNContext> analyze(const std::string& path, const std::vector<double>& starts,
                                                        const nn::Model* tagger);

    // 48000 mono samples at 16 kHz from `startSeconds` (limited to the last 3 s of the file): the
    // channels averaged, converted by libsoxr (high quality) from the file's rate and flushed, then
    // zero-padded to 48000. Nothing when the file cannot be read, a sample is not finite or the
    // conversion fails or delivers fewer than two frames.
    static std::optional<std::vector<float>> readSection(const std::string& path, double startSeconds);

    // Frequency in Hz of a point on the Slaney mel scale: linear below 15 mel (200/3 Hz a mel), then
    // logarithmic with 1000 Hz at 15 mel and a factor 6.4 every 27 mel.
    static double melToHz(double mel);
    // The 257 × 96 filter matrix (bin rows, band columns, row-major): area-normalised Slaney
    // triangles from 0 to 8000 Hz.
    static std::vector<float> makeMelMatrix();
    // makeMelMatrix() made once.
    static const std::vector<float>& melMatrix();

    // Whether the excerpt is loud enough to tag: RMS over all its samples above 0.00005.
    static bool loudEnough(std::span<const float> excerpt);

    // The [1, 187, 96] tensor (frame-major) of log10(10000 × mel power + 1) for an excerpt of at least
    // 48000 samples: 512-point Hann frames every 256 samples, frame t centred on sample 256 t with
    // zeros outside the excerpt. Nothing for a shorter excerpt or when the transform is unavailable.
    static std::optional<std::vector<float>> logMelFeatures(std::span<const float> excerpt);

    // The 50 tag scores of `tagger` for one tensor; nothing unless it gives exactly 50 finite values.
    static std::optional<std::vector<double>> predict(const nn::Model& tagger, std::span<const float> tensor);

    // The record from the collected tag lists: lists of exactly 50 values are kept (none: nothing).
    static std::optional<model::MusicNNContext> context(const std::vector<std::vector<double>>& sectionScores);

    // The nine family evidence values of one list of 50 tags, in the record's field order; each the
    // largest weight × score over the family's tags. `classicalOrchestral` has no tags: always 0.
    static std::array<double, 9> familyEvidence(const std::vector<double>& tags);

    // A model file fit for this role: input "log_mel" of shape [1, 187, 96] and output "Identity";
    // nothing for any other file.
    static std::optional<nn::Model> loadModel(const std::string& path);
    // The installed model, loaded on first use; null when missing or unusable, for the whole process.
    static const nn::Model* model();
};

}  // namespace velmar::smart
