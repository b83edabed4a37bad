#pragma once
// Whether the second music-context model (the music tagger) may run. It is on only when its model
// file is installed; then the environment variable VELMAR_DISABLE_MUSICNN can switch it off for a
// process, and the user's preference for good. Everything is read afresh on every question, so a
// change takes effect at the next analysis without a restart.
#include <map>
#include <optional>
#include <string>

#include <QString>

class QSettings;

namespace velmar::nn {
class ModelLocator;
}

namespace velmar::smart {

class MusicNNFeature {
public:
    static inline const QString PREFERENCE_KEY = QStringLiteral("VelmarSmartAnalysisMusicNNEnabled");
    static constexpr const char* ENVIRONMENT_VARIABLE = "VELMAR_DISABLE_MUSICNN";

    // The decision now: the model file's presence, this process's environment and the Boolean
    // stored in `preferences` (read only when the file is present). `preferences` belongs to the
    // calling thread (QSettings is reentrant, not thread-safe).
    static bool isEnabled(const QSettings& preferences);
    // The same with the model file looked for by `locator`.
    static bool isEnabled(const QSettings& preferences, const nn::ModelLocator& locator);

    // The installed model file ("VelmarMusicNN.vnn" where ModelLocator looks), or nothing.
    static std::optional<std::string> modelURL();
    static std::optional<std::string> modelURL(const nn::ModelLocator& locator);

    // The rule: off without the resource; off when `environment` holds VELMAR_DISABLE_MUSICNN with
    // a value that, lower-cased, is "1", "true", "yes" or "on"; otherwise on unless `preference` is
    // false.
    static bool shouldEnable(std::optional<bool> preference, const std::map<std::string, std::string>& environment,
                             bool resourceAvailable);
};

}  // namespace velmar::smart
