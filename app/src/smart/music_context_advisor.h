#pragma once
// The on-device judgement of what kind of audio a song is: up to six representative excerpts of
// 0.975 s, each a [1, 96, 64] log-mel patch at 16 kHz, scored by the sound-event model
// "VelmarMusicContextCore"; the per-excerpt scores are normalised against their own median and
// averaged into seventeen sound-class scores with a measure of how well the excerpts agree. The
// second model's result (MusicNNContextProvider, over the same starts) rides along.
//
// Reads the file at the path the caller gives: the caller resolves inputs libsndfile cannot read
// (through the bridge's DecodedInputCache) before calling. Every operation is a pure function of
// its arguments except `model()` and `melWeights()`, made once per process and afterwards only
// read, so any number of threads may analyse at once. Nothing here throws, logs or shows anything.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/reports/analysis.h"
#include "model/reports/smart_context.h"
#include "smart/nn/model.h"

class QSettings;

namespace velmar::smart {

class MusicContextAdvisor {
public:
    static constexpr int SAMPLE_RATE = 16000;
    static constexpr int EXCERPT_SAMPLES = 15600;  // 0.975 s
    static constexpr int WINDOW = 400;
    static constexpr int HOP = 160;
    static constexpr int FRAMES = 96;
    static constexpr int BINS = 257;
    static constexpr int BANDS = 64;
    static constexpr std::size_t MINIMUM_SCORES = 508;
    static constexpr double EXCERPT_SPACING_SEC = 1.5;
    static constexpr const char* INPUT_NAME = "log_mel";
    static constexpr const char* OUTPUT_NAME = "Identity";

    // The record for the song at `path` with the analysis' decision sections, or nothing. Without
    // the installed model nothing can be scored, so nothing is read at all. The second model runs
    // when MusicNNFeature::isEnabled(preferences) (asked afresh on every call; `preferences`
    // belongs to the calling thread). Slow: call it off the main thread.
    static std::optional<model::MusicContext> analyze(const std::string& path,
                                                      const std::vector<model::DecisionSection>* focus,
                                                      const QSettings& preferences);
    // The same with the models given: `classifier` null gives nothing without reading; `tagger`
    // null leaves the second model out.
    static std::optional<model::MusicContext> analyze(const std::string& path,
                                                      const std::vector<model::DecisionSection>* focus,
                                                      const nn::Model* classifier, const nn::Model* tagger);

    // The excerpt starts in seconds, never empty: the starts of up to four decision sections,
    // loudest (`scoreDB`) first, then positions 0.08, 0.32, 0.58 and 0.84 of the usable length
    // (length − 0.975 s) up to six in all, each at least 1.5 s from every start taken before it.
    static std::vector<double> representativeStarts(const std::string& path,
                                                    const std::vector<model::DecisionSection>* focus);

    // 15600 mono samples: ceil(rate × 0.975) frames from `startSeconds` (truncated to a frame,
    // limited to the file), channels averaged, stretched by linear interpolation to exactly 15600.
    // Nothing when the read fails, gives fewer than two frames or holds a non-finite sample.
    static std::optional<std::vector<float>> readSection(const std::string& path, double startSeconds);

    // Point j (0...65) of the mel scale m = 1127 ln(1 + f / 700), equally spaced from mel(125 Hz)
    // to mel(7500 Hz).
    static double melPoint(int j);
    // The 64 × 257 triangle weights (band rows, bin columns, row-major), not area-normalised;
    // made once.
    static const std::vector<float>& melWeights();

    // The [1, 96, 64] patch (frame-major) of ln(mel magnitude + 0.001) for an excerpt of 15600
    // samples: 400-sample Hann frames every 160 samples, zero-padded to 512. Nothing for another
    // length or when the transform is unavailable.
    static std::optional<std::vector<float>> logMelFeatures(std::span<const float> excerpt);

    // The classifier's scores for one patch, in index order; nothing when it fails or gives a
    // non-finite value.
    static std::optional<std::vector<double>> predict(const nn::Model& classifier, std::span<const float> patch);

    // The record from the collected score lists (lists of at least 508 scores count; none: nothing,
    // whatever `musicNN` holds) with the second model's result.
    static std::optional<model::MusicContext> context(const std::vector<std::vector<double>>& sectionScores,
                                                      std::optional<model::MusicNNContext> musicNN);

    // One score list normalised against its own median m: clamp((v − m) / max(1 − m, 0.08), 0, 1).
    static std::vector<double> normalized(const std::vector<double>& scores);

    // A model file fit for this role: input "log_mel" of shape [1, 96, 64] and output "Identity";
    // nothing for any other file.
    static std::optional<nn::Model> loadModel(const std::string& path);
    // The installed model, loaded on first use; null when missing or unusable, for the whole process.
    static const nn::Model* model();
};

}  // namespace velmar::smart
