// The session and recovery fingerprints, the dirty state they decide, and the two readings of
// the live model they are built from: the model's properties by name (so a setting or document
// field added to the tables is found without touching this file) and the custom preset record of
// the mastering settings table.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>

#include <QUrl>

#include "document/app_model.h"
#include "model/records/file_url.h"
#include "model/records/json_io.h"
#include "model/records/record.h"

namespace velmar::document {

namespace {

using model::Json;

// Whether the record machinery can write a value of T (recursively through lists, sets and
// maps); the model also holds peaks and tables keyed by stem, which it cannot.
template <class T>
struct SessionFingerprintCodable
    : std::bool_constant<std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, std::int64_t> ||
                         std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                         std::is_same_v<T, model::Uuid> || std::is_same_v<T, model::Date> ||
                         std::is_same_v<T, QUrl> || std::is_same_v<T, QByteArray>> {};
template <model::WordEnum E>
struct SessionFingerprintCodable<E> : std::bool_constant<model::EnumWords<E>::json> {};
template <model::Record R>
struct SessionFingerprintCodable<R> : std::true_type {};
template <class T>
struct SessionFingerprintCodable<std::vector<T>> : SessionFingerprintCodable<T> {};
template <class T>
struct SessionFingerprintCodable<std::set<T>> : SessionFingerprintCodable<T> {};
template <class T>
struct SessionFingerprintCodable<std::map<std::string, T>> : SessionFingerprintCodable<T> {};
template <class T>
struct SessionFingerprintCodable<std::map<int, T>> : SessionFingerprintCodable<T> {};

template <class T>
struct SessionFingerprintIsOptional : std::false_type {};
template <class T>
struct SessionFingerprintIsOptional<std::optional<T>> : std::true_type {};

// Puts `value` under `key` when it can be written and holds a value (an absent optional is left out).
template <class T>
void sessionFingerprintPut(Json& out, std::string_view key, const T& value) {
    if constexpr (SessionFingerprintIsOptional<T>::value) {
        if constexpr (SessionFingerprintCodable<typename T::value_type>::value) {
            if (value) out[std::string(key)] = model::JsonCodec<typename T::value_type>::encode(*value);
        }
    } else if constexpr (SessionFingerprintCodable<T>::value) {
        out[std::string(key)] = model::JsonCodec<T>::encode(value);
    }
}

// The session fingerprint's members that are the model property of the same name, unchanged.
// The others (input and reference paths, settings, repair operations, the repaired file, stems,
// versions) are derived below.
constexpr std::array<std::string_view, 43> SESSION_FINGERPRINT_COPIED{
    "limiterPushDB", "limiterReleaseStyle", "ditherMode", "exportSampleRate", "exportMetadata",
    "artifactRepairDepth", "alignFlipPolarity", "alignDelaySamples", "resonanceScanLength", "resonanceScanHearing",
    "referenceMatchProfile", "eqBandsBeforeReferenceMatch", "referenceMatchSnapshot", "referenceProfileMatched",
    "smartAnalysisPermissions", "smartGenreGuidance", "deClickAmt", "deCrackleAmt", "deHumAmt", "deClipAmt",
    "deNoiseAmt", "repairTuning", "deWarbleAmt", "transientReconstructAmt", "deWarbleMaxCents", "deWarblePreserve",
    "transientMaxLiftDB", "transientFocusHz", "unCompressAmt", "deClipThresholdDB", "deHumBaseMode",
    "deHumCustomHz", "deHumHarmonics", "deClickFreqBias", "deCrackleFreqBias", "deNoiseProfileLearned",
    "repairSelectionStart", "repairSelectionEnd", "stemSessionName", "stereoStemEQ", "auditionRegions",
    "referenceCues", "listeningNotes",
};

// Model properties that other subsystems hold, read by name so that they count once they exist.
constexpr std::string_view ADAPTIVE_BALANCE_ACTIVE_PROPERTY = "isAdaptiveBalanceActive";

const model::WriteOptions SESSION_FINGERPRINT_WRITER{.sortedKeys = true, .escapeSlash = true};

std::string sessionFingerprintFileURL(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

// The size of the file at `path`; 0 when it cannot be read.
std::int64_t sessionFingerprintFileSize(const std::optional<std::string>& path) {
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_size);
}

// One signature per stem: everything a session keeps of the stem (its record without the
// identity, which a reopened stem gets anew), as sorted-key JSON.
std::optional<Json> sessionFingerprintStemSignature(const std::vector<model::Stem>& stems) {
    if (stems.empty()) return std::nullopt;
    Json out = Json::array();
    for (const model::Stem& stem : stems) {
        Json record = model::toJson(stem);
        record.erase("id");
        out.push_back(model::writeJson(record, SESSION_FINGERPRINT_WRITER));
    }
    return out;
}

// How a mastering state's member becomes the custom preset record's: as it is, wrapped in an
// optional, or an enumeration as its word.
template <class To, class From>
void customPresetCapture(To& to, const From& from) {
    if constexpr (std::is_same_v<To, From>) {
        to = from;
    } else if constexpr (SessionFingerprintIsOptional<To>::value) {
        using Inner = typename To::value_type;
        if constexpr (std::is_same_v<Inner, From>) {
            to = from;
        } else if constexpr (std::is_same_v<Inner, std::string> && model::WordEnum<From>) {
            to = std::string(model::word(from));
        } else {
            static_assert(std::is_same_v<Inner, From>, "no capture from this state member to the preset's");
        }
    } else {
        static_assert(std::is_same_v<To, From>, "no capture from this state member to the preset's");
    }
}

}  // namespace

model::Json SessionJob::sessionPropertyValues(const std::vector<std::string_view>& keys) const {
    Json out = Json::object();
    const auto wanted = [&keys](std::string_view name) { return std::find(keys.begin(), keys.end(), name) != keys.end(); };
#define VELMAR_SESSION_SETTING_VALUE(Type, name, Name, start, flags) \
    if (wanted(#name)) sessionFingerprintPut(out, #name, store_.name());
    VELMAR_SETTINGS_FIELDS(VELMAR_SESSION_SETTING_VALUE)
#undef VELMAR_SESSION_SETTING_VALUE
#define VELMAR_SESSION_DOCUMENT_VALUE(Type, name, Name, start) \
    if (wanted(#name)) sessionFingerprintPut(out, #name, name##_);
    VELMAR_DOCUMENT_FIELDS(VELMAR_SESSION_DOCUMENT_VALUE)
    VELMAR_DOCUMENT_PLAIN_FIELDS(VELMAR_SESSION_DOCUMENT_VALUE)
#undef VELMAR_SESSION_DOCUMENT_VALUE
    return out;
}

model::CustomPresetSettings SessionJob::currentCustomPresetSettings() const {
    const model::MasteringState state = currentMasteringState();
    model::CustomPresetSettings out;
#define VELMAR_PRESET_CAPTURE_REQ(name) customPresetCapture(out.name, state.name);
#define VELMAR_PRESET_CAPTURE_OPT(name) customPresetCapture(out.name, state.name);
#define VELMAR_PRESET_CAPTURE_WORD(name) customPresetCapture(out.name, state.name);
#define VELMAR_PRESET_CAPTURE_NO(name)
#define VELMAR_PRESET_CAPTURE_ROW(name, Type, neutral, live, stateForm, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    VELMAR_PRESET_CAPTURE_##preset(name)
    VELMAR_MASTERING_SETTINGS(VELMAR_PRESET_CAPTURE_ROW)
#undef VELMAR_PRESET_CAPTURE_ROW
#undef VELMAR_PRESET_CAPTURE_NO
#undef VELMAR_PRESET_CAPTURE_WORD
#undef VELMAR_PRESET_CAPTURE_OPT
#undef VELMAR_PRESET_CAPTURE_REQ
    out.targetID = state.target.id;
    if (state.smartIntent) out.smartIntent = std::string(model::word(*state.smartIntent));
    out.visualQuality = store_.visualQuality();
    if (state.resonanceNotches.empty()) out.resonanceNotches.reset();
    // The pre-balance profile is kept only while Adaptive Balance holds the Dynamic EQ.
    const Json active = sessionPropertyValues({ADAPTIVE_BALANCE_ACTIVE_PROPERTY});
    const auto flag = active.find(std::string(ADAPTIVE_BALANCE_ACTIVE_PROPERTY));
    if (flag == active.end() || !flag->is_boolean() || !flag->get<bool>()) out.adaptiveBalancePreviousDynamicEQ.reset();
    return out;
}

std::optional<std::string> SessionJob::currentSessionFingerprintData() const {
    try {
        Json r = sessionPropertyValues({SESSION_FINGERPRINT_COPIED.begin(), SESSION_FINGERPRINT_COPIED.end()});
        if (inputURL_) r["audioPath"] = model::storedPathText(*inputURL_);
        if (store_.referenceURL()) r["referencePath"] = model::storedPathText(*store_.referenceURL());
        r["settings"] = model::toJson(currentCustomPresetSettings());
        Json operations = Json::array();
        for (const model::RepairHistoryEntry& entry : repairHistory_) {
            if (entry.operation) operations.push_back(model::toJson(*entry.operation));
        }
        r["repairOperations"] = std::move(operations);
        r["hasRepairedSource"] = repairedSourceURL_.has_value();
        r["repairedByteCount"] = sessionFingerprintFileSize(repairedSourceURL_);
        if (auto signature = sessionFingerprintStemSignature(stems_)) r["stemSignature"] = std::move(*signature);
        r["versions"] = model::JsonCodec<std::vector<model::MasterSnapshot>>::encode(snapshots_);
        if (loadedSnapshotID_) r["loadedVersionID"] = loadedSnapshotID_->text();
        return model::writeJson(r, SESSION_FINGERPRINT_WRITER);
    } catch (const model::EncodeError&) {
        return std::nullopt;
    }
}

std::optional<std::string> SessionJob::currentRecoveryFingerprintData() const {
    const std::optional<std::string> controls = currentSessionFingerprintData();
    if (!controls) return std::nullopt;
    Json r = Json::object();
    r["controls"] = QByteArray::fromStdString(*controls).toBase64().toStdString();
    if (analysisRawJSON_) r["analysis"] = *analysisRawJSON_;
    // A baseline that cannot be written only leaves its member out.
    if (smartRecommendationState_) {
        if (const auto bytes = model::smartRecommendationSortedJSON(*smartRecommendationState_)) {
            r["smartBaseline"] = QByteArray::fromStdString(*bytes).toBase64().toStdString();
        }
    }
    if (repairedSourceURL_) r["repairedSource"] = sessionFingerprintFileURL(*repairedSourceURL_);
    if (deNoiseProfileURL_) r["noiseProfile"] = sessionFingerprintFileURL(*deNoiseProfileURL_);
    if (analyzedStemSignature_) r["stemAnalysis"] = *analyzedStemSignature_;
    r["measuredChainDelta"] = chainLoudnessDeltaDB_;
    try {
        return model::writeJson(r, SESSION_FINGERPRINT_WRITER);
    } catch (const model::EncodeError&) {
        return std::nullopt;
    }
}

void SessionJob::updateSessionDirtyState() {
    if (!inputURL_ || !cleanSessionFingerprint_) {
        setIsSessionDirty(false);
        return;
    }
    bool dirty = currentSessionNeedsRecoverySave_;
    if (!dirty) {
        const std::optional<std::string> current = currentSessionFingerprintData();
        dirty = !current || *current != *cleanSessionFingerprint_;
    }
    setIsSessionDirty(dirty);
    requestRecoveryCheckpoint();
}

void SessionJob::markSessionClean() {
    cleanSessionFingerprint_ = currentSessionFingerprintData();
    setIsSessionDirty(false);
    currentSessionNeedsRecoverySave_ = false;
    requestRecoveryCheckpoint();
}

}  // namespace velmar::document
