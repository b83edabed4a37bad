#include "smart/personalization_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "smart/preference_switch.h"

namespace velmar::model {
VELMAR_RECORD_INSTANTIATE(smart::SmartPreferenceExample)
}  // namespace velmar::model

namespace velmar::smart {

namespace {

using OptionalField = std::optional<double> model::Suggestion::*;

// How a personalization key changes its suggestion field when a correction is applied.
enum class PersonalizationRule {
    // Only with a delta: (field or 0) + delta, within the range; otherwise untouched.
    whenLearned,
    // Always written: with a delta (field or base) + delta within the range, else (field or base)
    // as it is.
    always,
    // Always written: (field or base) + delta (0 when absent), within the range.
    alwaysLimited,
};

struct PersonalizationKeyRule {
    std::string_view key;
    double recordLimit;  // 0: never learned
    double applyLimit;
    OptionalField field;
    PersonalizationRule rule;
    double base;  // the field's value when the suggestion has none (always rules)
    double low;
    double high;
};


// Every key the learning after export measures, with its limits and apply rule. The limits keep a
// single export from teaching more than a small step, and a correction from moving a setting
// beyond what one Smart recommendation would.
const std::array<PersonalizationKeyRule, 32>& personalizationKeys() {
    using S = model::Suggestion;
    using enum PersonalizationRule;
    static constexpr std::array<PersonalizationKeyRule, 32> keys = {{
        {"compression", 0.2, 0.07, &S::compression, whenLearned, 0, 0, 0.74},
        {"compression2", 0.16, 0.05, &S::compression2, whenLearned, 0, 0, 0.3},
        {"bassControl", 0.16, 0.06, &S::bassControlAmount, whenLearned, 0, 0, 0.5},
        {"width", 16, 4, &S::widthPct, always, 100, 82, 124},
        {"widthLow", 16, 3, &S::aiLowWidthDelta, alwaysLimited, 0, -8, 8},
        {"widthLowMid", 16, 4, &S::aiLowMidWidthDelta, alwaysLimited, 0, -10, 10},
        {"widthHighMid", 18, 5, &S::aiHighMidWidthDelta, alwaysLimited, 0, -12, 12},
        {"widthHigh", 18, 5, &S::aiHighWidthDelta, alwaysLimited, 0, -14, 14},
        {"bassMono", 35, 10, &S::bassMono, whenLearned, 0, 0, 160},
        {"drive", 0.16, 0.055, &S::drive, whenLearned, 0, 0, 0.44},
        {"colorMix", 0.3, 0.08, &S::colorMix, always, 1, 0.35, 1},
        {"soothe", 0.16, 0.055, &S::soothe, whenLearned, 0, 0, 0.55},
        {"sootheMaxDepth", 3, 0.8, &S::sootheMaxReductionDB, always, 6, 1, 12},
        {"sootheSelectivity", 0.3, 0.08, &S::sootheSelectivity, always, 0.5, 0, 1},
        {"air", 0.16, 0.055, &S::air, whenLearned, 0, 0, 0.45},
        {"airSelectivity", 0.3, 0.08, &S::airSelectivity, always, 0.5, 0, 1},
        {"airMaxDepth", 3, 0.8, &S::airMaxReductionDB, always, 6, 0.5, 12},
        {"deMud", 0.16, 0.055, &S::deMud, whenLearned, 0, 0, 0.55},
        {"deEss", 0.16, 0.055, &S::deEss, whenLearned, 0, 0, 0.45},
        {"harshness", 0.16, 0.055, &S::harshness, whenLearned, 0, 0, 0.45},
        {"dynLow", 0.14, 0.05, &S::dynEqLowAmt, alwaysLimited, 0, 0, 0.55},
        {"dynLowMid", 0.14, 0.05, &S::dynEqLowMidAmt, alwaysLimited, 0, 0, 0.55},
        {"dynMid", 0, 0, &S::dynEqMidAmt, alwaysLimited, 0, 0, 0.55},
        {"dynPresence", 0, 0, &S::dynEqPresenceAmt, alwaysLimited, 0, 0, 0.55},
        {"dynHighMid", 0.14, 0.05, &S::dynEqHighMidAmt, alwaysLimited, 0, 0, 0.55},
        {"dynHigh", 0.14, 0.05, &S::dynEqHighAmt, alwaysLimited, 0, 0, 0.55},
        {"impactLowAttack", 0.16, 0.055, &S::impactLowAttack, whenLearned, 0, -0.45, 0.45},
        {"impactLowSustain", 0.16, 0.055, &S::impactLowSustain, whenLearned, 0, -0.45, 0.45},
        {"impactMidAttack", 0.16, 0.055, &S::impactMidAttack, whenLearned, 0, -0.45, 0.45},
        {"impactMidSustain", 0.16, 0.055, &S::impactMidSustain, whenLearned, 0, -0.45, 0.45},
        {"impactHighAttack", 0.16, 0.055, &S::impactHighAttack, whenLearned, 0, -0.45, 0.45},
        {"impactHighSustain", 0.16, 0.055, &S::impactHighSustain, whenLearned, 0, -0.45, 0.45},
    }};
    return keys;
}

// The typical size of each feature: loudness, peaks and loudness range 4; crest factor, spectral
// balance and onset rate 3; correlations 0.4; band dynamics 4; genre probabilities 0.35.
constexpr std::array<double, SmartAIAnalysisFeatures::COUNT> SIGNATURE_SCALES = {
    4, 4, 4, 3, 0.4,                                   // lufs, peaks, crest, correlation
    3, 3, 3, 3, 3, 3, 3,                               // spectral balance
    0.4, 0.4, 0.4, 0.4,                                // band correlations
    4, 3,                                              // loudness range, onset rate
    4, 4, 4, 4, 4, 4, 4,                               // band dynamics
    0.35, 0.35, 0.35, 0.35, 0.35, 0.35, 0.35, 0.35, 0.35, 0.35};  // genre probabilities

// A change below these is noise, not a correction worth learning.
constexpr double LEARN_CONTROL_THRESHOLD = 0.004;
constexpr double LEARN_EQ_THRESHOLD_DB = 0.08;
// The same song: signatures closer than this replace each other.
constexpr double SAME_SONG_DISTANCE = 0.005;
constexpr double NEIGHBOUR_DISTANCE = 1.45;
constexpr std::size_t MAX_NEIGHBOURS = 5;
constexpr std::size_t MIN_NEIGHBOURS = 3;
constexpr double MIN_STRENGTH = 0.28;
constexpr double MAX_STRENGTH = 0.82;
constexpr double SIGNIFICANT_DELTA = 0.003;
constexpr double MIN_AGREEMENT = 0.67;
constexpr double MIN_APPLIED_DELTA = 0.002;
constexpr double TONAL_PLAN_GAIN_LIMIT_DB = 4.8;
constexpr double WEIGHT_FLOOR = 0.000001;

std::map<std::string, double> personalizationLimits(double PersonalizationKeyRule::*limit) {
    std::map<std::string, double> limits;
    for (const PersonalizationKeyRule& row : personalizationKeys()) {
        if (row.*limit > 0.0) limits.emplace(std::string(row.key), row.*limit);
    }
    return limits;
}

std::optional<double> personalizationLimit(const std::map<std::string, double>& limits, const std::string& key) {
    auto it = limits.find(key);
    if (it == limits.end()) it = limits.find("*");
    if (it == limits.end()) return std::nullopt;
    return it->second;
}

// The clamped differences final - baseline over the keys both sides hold. Keys without a positive
// limit are skipped, and so is a difference that is not a number (it could not be stored).
std::map<std::string, double> personalizationDeltas(const std::map<std::string, double>& final,
                                                    const std::map<std::string, double>& baseline,
                                                    const std::map<std::string, double>& limits) {
    std::map<std::string, double> deltas;
    for (const auto& [key, finalValue] : final) {
        const auto base = baseline.find(key);
        if (base == baseline.end()) continue;
        const std::optional<double> limit = personalizationLimit(limits, key);
        if (!limit || !(*limit > 0.0)) continue;
        const double difference = finalValue - base->second;
        if (!std::isfinite(difference)) continue;
        deltas[key] = std::clamp(difference, -*limit, *limit);
    }
    return deltas;
}

bool personalizationAnyAtLeast(const std::map<std::string, double>& deltas, double threshold) {
    return std::any_of(deltas.begin(), deltas.end(),
                       [&](const auto& entry) { return std::abs(entry.second) >= threshold; });
}

// Root-mean-square difference of two signatures of the same non-zero length; none otherwise.
std::optional<double> personalizationDistance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || a.size() != b.size()) return std::nullopt;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

struct PersonalizationNeighbour {
    const SmartPreferenceExample* example;
    double distance;
    double weight;
};

// The weighted mean of one delta map over the neighbours, for the keys on which at least two
// neighbours made a significant change and at least 0.67 of those agree in direction.
std::map<std::string, double> personalizationAggregate(
    const std::vector<PersonalizationNeighbour>& neighbours,
    std::map<std::string, double> SmartPreferenceExample::*deltas, const std::map<std::string, double>& limits) {
    std::map<std::string, double> keys;
    for (const PersonalizationNeighbour& n : neighbours) {
        for (const auto& [key, value] : (*n.example).*deltas) keys.emplace(key, 0.0);
    }
    double weightSum = 0.0;
    for (const PersonalizationNeighbour& n : neighbours) weightSum += n.weight;
    weightSum = std::max(weightSum, WEIGHT_FLOOR);

    std::map<std::string, double> result;
    for (const auto& [key, unused] : keys) {
        std::size_t significant = 0;
        std::size_t positive = 0;
        double weighted = 0.0;
        for (const PersonalizationNeighbour& n : neighbours) {
            const auto& map = (*n.example).*deltas;
            const auto it = map.find(key);
            const double value = it == map.end() ? 0.0 : it->second;
            if (std::abs(value) >= SIGNIFICANT_DELTA) {
                ++significant;
                if (value > 0.0) ++positive;
            }
            weighted += n.weight * value;
        }
        if (significant < 2) continue;
        const double agreement =
            static_cast<double>(std::max(positive, significant - positive)) / static_cast<double>(significant);
        if (agreement < MIN_AGREEMENT) continue;
        const double limit = personalizationLimit(limits, key).value_or(0.0);
        const double value = std::clamp(weighted / weightSum, -limit, limit);
        if (std::abs(value) >= MIN_APPLIED_DELTA) result[key] = value;
    }
    return result;
}

std::optional<QByteArray> personalizationReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

std::optional<std::vector<SmartPreferenceExample>> personalizationDecode(const QByteArray& bytes) {
    try {
        return model::decode<std::vector<SmartPreferenceExample>>(std::string_view(bytes.constData(), bytes.size()));
    } catch (const model::DecodeError&) {
        return std::nullopt;
    }
}

// Writes the whole file or nothing, readable and writable by the owner only.
bool personalizationWriteAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

SmartPersonalizationStore::SmartPersonalizationStore(const QSettings& preferences, QString fileName)
    : settingsFile_(preferences.fileName()), settingsFormat_(preferences.format()), fileName_(std::move(fileName)) {}

std::mutex& SmartPersonalizationStore::lock() {
    static std::mutex mutex;
    return mutex;
}

QString SmartPersonalizationStore::storageURL() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmar/SmartPreferences.json");
}

QString SmartPersonalizationStore::unreadableCopyFileName() const {
    return QFileInfo(fileName_).absolutePath() + QStringLiteral("/SmartPreferences.unreadable.json");
}

bool SmartPersonalizationStore::isEnabled() const {
    const QSettings preferences(settingsFile_, settingsFormat_);
    return storedSwitch(preferences, ENABLED_KEY).value_or(true);
}

std::vector<SmartPreferenceExample> SmartPersonalizationStore::loadUnlocked() const {
    const std::optional<QByteArray> bytes = personalizationReadFile(fileName_);
    if (!bytes) return {};
    std::optional<std::vector<SmartPreferenceExample>> decoded = personalizationDecode(*bytes);
    if (!decoded) return {};
    std::vector<SmartPreferenceExample> examples;
    for (SmartPreferenceExample& example : *decoded) {
        if (example.schema == SmartAIAnalysisFeatures::SCHEMA &&
            example.featureSignature.size() == SmartAIAnalysisFeatures::COUNT) {
            examples.push_back(std::move(example));
        }
    }
    return examples;
}

bool SmartPersonalizationStore::saveUnlocked(const std::vector<SmartPreferenceExample>& examples) const {
    const QFileInfo info(fileName_);
    if (!QDir().mkpath(info.absolutePath())) return false;
    std::string text;
    try {
        text = model::encode(examples, model::WriteOptions{.sortedKeys = true});
    } catch (const model::EncodeError&) {
        return false;
    }
    // One bad example used to make the whole file read as empty and the next save erase it;
    // keep what is there unless it reads back or has been copied aside.
    if (QFile::exists(fileName_)) {
        const std::optional<QByteArray> previous = personalizationReadFile(fileName_);
        if (!previous) return false;
        if (!personalizationDecode(*previous) && !personalizationWriteAtomically(unreadableCopyFileName(), *previous)) {
            return false;
        }
    }
    return personalizationWriteAtomically(fileName_, QByteArray::fromStdString(text));
}

void SmartPersonalizationStore::record(const SmartAIAnalysisFeatures& features,
                                       const SmartPersonalizationSnapshot& baseline,
                                       const SmartPersonalizationSnapshot& final) const {
    if (features.values.size() != SmartAIAnalysisFeatures::COUNT || !isEnabled()) return;
    SmartPreferenceExample example;
    example.controlDeltas = personalizationDeltas(final.controls, baseline.controls, controlRecordLimits());
    example.eqGainDeltas = personalizationDeltas(final.eqGains, baseline.eqGains, eqRecordLimits());
    if (!personalizationAnyAtLeast(example.controlDeltas, LEARN_CONTROL_THRESHOLD) &&
        !personalizationAnyAtLeast(example.eqGainDeltas, LEARN_EQ_THRESHOLD_DB)) {
        return;
    }
    example.featureSignature = normalizedSignature(features);

    const std::lock_guard<std::mutex> held(lock());
    std::vector<SmartPreferenceExample> examples = loadUnlocked();
    example.learnedAt = model::Date::now();
    const auto same = std::find_if(examples.begin(), examples.end(), [&](const SmartPreferenceExample& stored) {
        const std::optional<double> distance =
            personalizationDistance(stored.featureSignature, example.featureSignature);
        return distance && *distance < SAME_SONG_DISTANCE;
    });
    if (same != examples.end()) {
        *same = std::move(example);
    } else {
        examples.push_back(std::move(example));
    }
    std::stable_sort(examples.begin(), examples.end(), [](const auto& a, const auto& b) {
        return a.learnedAt.secondsSinceReferenceDate < b.learnedAt.secondsSinceReferenceDate;
    });
    if (examples.size() > MAX_EXAMPLES) {
        const auto oldest = static_cast<std::ptrdiff_t>(examples.size() - MAX_EXAMPLES);
        examples.erase(examples.begin(), examples.begin() + oldest);
    }
    saveUnlocked(examples);
}

std::optional<SmartPersonalizationRecommendation> SmartPersonalizationStore::recommendation(
    const std::vector<double>& signature) const {
    const std::vector<SmartPreferenceExample> examples = loadUnlocked();
    std::vector<PersonalizationNeighbour> neighbours;
    for (const SmartPreferenceExample& example : examples) {
        const double distance =
            personalizationDistance(example.featureSignature, signature).value_or(std::numeric_limits<double>::max());
        if (distance <= NEIGHBOUR_DISTANCE) neighbours.push_back({&example, distance, 0.0});
    }
    std::stable_sort(neighbours.begin(), neighbours.end(),
                     [](const auto& a, const auto& b) { return a.distance < b.distance; });
    if (neighbours.size() > MAX_NEIGHBOURS) neighbours.resize(MAX_NEIGHBOURS);
    if (neighbours.size() < MIN_NEIGHBOURS) return std::nullopt;

    double weightSum = 0.0;
    double weightedDistance = 0.0;
    for (PersonalizationNeighbour& n : neighbours) {
        n.weight = std::exp(-1.35 * n.distance * n.distance);
        weightSum += n.weight;
        weightedDistance += n.weight * n.distance;
    }
    weightSum = std::max(weightSum, WEIGHT_FLOOR);
    const double count = static_cast<double>(neighbours.size());
    const double strength = std::clamp(
        std::min((count - 2.0) / 3.0, 1.0) * std::exp(-0.72 * weightedDistance / weightSum), 0.0, MAX_STRENGTH);
    if (strength < MIN_STRENGTH) return std::nullopt;

    SmartPersonalizationRecommendation result;
    result.controlDeltas =
        personalizationAggregate(neighbours, &SmartPreferenceExample::controlDeltas, controlApplyLimits());
    result.eqGainDeltas = personalizationAggregate(neighbours, &SmartPreferenceExample::eqGainDeltas, eqApplyLimits());
    if (result.controlDeltas.empty() && result.eqGainDeltas.empty()) return std::nullopt;
    result.strength = strength;
    return result;
}

model::Analysis SmartPersonalizationStore::apply(const SmartPersonalizationRecommendation& recommendation,
                                                 model::Analysis analysis) {
    if (analysis.suggestion) {
        model::Suggestion& suggestion = *analysis.suggestion;
        for (const PersonalizationKeyRule& row : personalizationKeys()) {
            std::optional<double>& field = suggestion.*(row.field);
            // A key that is never learned takes no delta, even from a hand-made recommendation.
            const auto it = recommendation.controlDeltas.find(std::string(row.key));
            const bool learned = it != recommendation.controlDeltas.end() && row.applyLimit > 0.0;
            const double delta = learned ? it->second : 0.0;
            const double value = field.value_or(row.rule == PersonalizationRule::whenLearned ? 0.0 : row.base);
            switch (row.rule) {
                case PersonalizationRule::whenLearned:
                    if (learned) field = std::clamp(value + delta, row.low, row.high);
                    break;
                case PersonalizationRule::always:
                    field = learned ? std::clamp(value + delta, row.low, row.high) : value;
                    break;
                case PersonalizationRule::alwaysLimited:
                    field = std::clamp(value + delta, row.low, row.high);
                    break;
            }
        }
    }
    if (analysis.tonalPlan) {
        for (model::TonalPlanBand& band : analysis.tonalPlan->bands) {
            if (band.type == "highpass" || band.type == "lowpass") continue;
            const auto it = recommendation.eqGainDeltas.find(band.id);
            if (it == recommendation.eqGainDeltas.end()) continue;
            band.gain = std::clamp(band.gain + it->second, -TONAL_PLAN_GAIN_LIMIT_DB, TONAL_PLAN_GAIN_LIMIT_DB);
        }
    }
    return analysis;
}

void SmartPersonalizationStore::clear() const {
    const std::lock_guard<std::mutex> held(lock());
    QFile::remove(fileName_);
}

std::vector<double> SmartPersonalizationStore::normalizedSignature(const SmartAIAnalysisFeatures& features) {
    const std::size_t count = std::min(features.values.size(), SIGNATURE_SCALES.size());
    std::vector<double> signature(count);
    for (std::size_t i = 0; i < count; ++i) signature[i] = features.values[i] / SIGNATURE_SCALES[i];
    return signature;
}

const std::map<std::string, double>& SmartPersonalizationStore::controlRecordLimits() {
    static const std::map<std::string, double> limits = personalizationLimits(&PersonalizationKeyRule::recordLimit);
    return limits;
}

const std::map<std::string, double>& SmartPersonalizationStore::controlApplyLimits() {
    static const std::map<std::string, double> limits = personalizationLimits(&PersonalizationKeyRule::applyLimit);
    return limits;
}

const std::map<std::string, double>& SmartPersonalizationStore::eqRecordLimits() {
    static const std::map<std::string, double> limits = {{"*", 1.5}};
    return limits;
}

const std::map<std::string, double>& SmartPersonalizationStore::eqApplyLimits() {
    static const std::map<std::string, double> limits = {{"*", 0.6}};
    return limits;
}

}  // namespace velmar::smart
