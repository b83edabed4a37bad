// What a saved session contains: the document record captured from the live model and the
// companion media that travel with it (repaired audio, the learned noise profile, repaired
// stems, stem-EQ sources, version audio, the repair workbench). Nothing here writes to disk.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include <QUrl>

#include "document/app_model.h"
#include "model/records/file_url.h"
#include "model/records/json_io.h"
#include "model/records/record.h"

namespace velmar::document {

namespace {

using model::Json;

// The document's members whose value is not simply the model property of the same name.
constexpr std::array<std::string_view, 23> SESSION_PLAN_DERIVED{
    "auditionRegions", "referenceCues", "listeningNotes", "stereoStemEQ", "version", "audioPath",
    "referencePath", "savedAt", "settings", "adaptiveBalancePreviousDynamicEQ", "repairedAudioFileName",
    "noiseProfileFileName", "repairWorkbench", "analysisJSON", "smartRecommendationJSON", "stems",
    "stemHeadroomDB", "stemSessionName", "chainLoudnessDeltaDB", "versionSlots", "loadedVersionID",
    "limiterCeilingLoweringDB", "postLimiterLoweringDB",
};
// The SavedStem members a stem does not hold under the same name.
constexpr std::array<std::string_view, 2> SESSION_PLAN_STEM_OWN{"sourcePath", "repairedFileName"};

constexpr std::string_view SESSION_PLAN_ADAPTIVE_BALANCE_ACTIVE = "isAdaptiveBalanceActive";


// The package names of the companions of the working source and its stems.
struct SessionCompanions {
    std::optional<std::string> repairedSource;
    std::optional<std::string> noiseProfile;
    std::map<int, std::string> repairedStems;
};

std::string sessionPlanLocalPath(const QUrl& url) {
    return model::localFilePath(url);
}

// A saved stem-EQ source names its package file by a file URL whose last component is the
// bare package name (the reader looks only at that component).
QUrl sessionPlanPackageFileURL(const std::string& name) {
    return QUrl::fromLocalFile(QString::fromStdString("/" + name));
}

bool sessionPlanIsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool sessionPlanExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string sessionPlanResolved(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out = real;
        std::free(real);
        return out;
    }
    return QUrl::fromLocalFile(QString::fromStdString(path)).adjusted(QUrl::NormalizePathSegments).toLocalFile().toStdString();
}

}  // namespace

std::vector<model::SavedMasterVersion> SessionJob::savedVersionSlots(const SessionCopyMedia& copyMedia) const {
    std::map<std::string, std::string> copied;  // resolved path → package name, shared by all versions
    const auto copy = [&](const std::string& path, const std::string& version, const std::string& extension) {
        const std::string resolved = sessionPlanResolved(path);
        if (!sessionPlanIsRegularFile(resolved)) throw model::SavedVersionError::missingAudio(version);
        if (const auto found = copied.find(resolved); found != copied.end()) return found->second;
        const std::string name = copyMedia(resolved, version, extension);
        copied.emplace(resolved, name);
        return name;
    };
    std::vector<model::SavedMasterVersion> out;
    const std::size_t count = std::min<std::size_t>(snapshots_.size(), 4);
    for (std::size_t i = 0; i < count; ++i) {
        model::SavedMasterVersion saved;
        saved.snapshot = snapshots_[i];
        model::MasteringState& state = saved.snapshot.state;
        const std::string& version = saved.snapshot.name;
        if (state.repairedSourcePath && !state.repairedSourcePath->empty()) {
            saved.repairedSourceFileName = copy(*state.repairedSourcePath, version, "wav");
        }
        state.repairedSourcePath.reset();
        if (state.deNoiseProfilePath && !state.deNoiseProfilePath->empty()) {
            saved.noiseProfileFileName = copy(*state.deNoiseProfilePath, version, "json");
        }
        state.deNoiseProfilePath.reset();
        for (std::size_t h = 0; h < state.repairHistory.size(); ++h) {
            model::RepairHistoryEntry& entry = state.repairHistory[h];
            const int index = static_cast<int>(h);
            if (entry.previousSourceURL) {
                saved.repairHistorySourceFileNames[index] = copy(sessionPlanLocalPath(*entry.previousSourceURL), version, "wav");
                entry.previousSourceURL.reset();
            }
            if (entry.operation && entry.operation->params.noiseProfilePath) {
                if (!entry.operation->params.noiseProfilePath->empty()) {
                    saved.repairHistoryNoiseProfileFileNames[index] =
                        copy(*entry.operation->params.noiseProfilePath, version, "json");
                }
                entry.operation->params.noiseProfilePath.reset();
            }
        }
        for (std::size_t s = 0; s < state.stems.size(); ++s) {
            model::Stem& stem = state.stems[s];
            if (!sessionPlanExists(sessionPlanLocalPath(stem.sourceURL))) throw model::SavedVersionError::missingAudio(version);
            if (stem.url == stem.sourceURL) continue;
            saved.stemRepairedFileNames[static_cast<int>(s)] = copy(sessionPlanLocalPath(stem.url), version, "wav");
            stem.url = stem.sourceURL;
        }
        if (state.stereoStemEQ) {
            for (model::Stem& source : state.stereoStemEQ->sources) {
                const QUrl packaged = sessionPlanPackageFileURL(copy(sessionPlanLocalPath(source.url), version, "wav"));
                source.url = packaged;
                source.sourceURL = packaged;
            }
        }
        out.push_back(std::move(saved));
    }
    return out;
}

model::SessionWritePlan SessionJob::captureSessionWritePlan() const {
    if (!inputURL_) throw model::SessionWriteError(model::SessionWriteError::Kind::noDocument, "There is no song to save.");
    model::SessionMediaCollector collector;

    // The working source's companions.
    SessionCompanions companions;
    if (repairedSourceURL_) companions.repairedSource = collector.include(*repairedSourceURL_, "repaired.wav");
    for (std::size_t i = 0; i < stems_.size(); ++i) {
        if (stems_[i].url == stems_[i].sourceURL) continue;
        const int index = static_cast<int>(i);
        companions.repairedStems[index] =
            collector.include(sessionPlanLocalPath(stems_[i].url), model::SessionPackage::stemRepairedName(index));
    }
    if (store_.deNoiseProfileLearned()) {
        if (!deNoiseProfileURL_) {
            throw model::SessionWriteError(model::SessionWriteError::Kind::missingFile,
                                           "The learned noise profile couldn\u2019t be opened because there is no such file.");
        }
        companions.noiseProfile = collector.include(*deNoiseProfileURL_, "noise-profile.json");
    }

    // Every member that is the model property of the same name, found through the tables.
    std::vector<std::string_view> copiedKeys;
    for (const std::string_view key : model::recordKeys<model::VelmarSession>()) {
        if (std::find(SESSION_PLAN_DERIVED.begin(), SESSION_PLAN_DERIVED.end(), key) == SESSION_PLAN_DERIVED.end()) {
            copiedKeys.push_back(key);
        }
    }
    Json doc = sessionPropertyValues(copiedKeys);

    doc["version"] = model::VelmarSession::CURRENT_VERSION;
    doc["audioPath"] = model::storedPathText(*inputURL_);
    if (store_.referenceURL()) doc["referencePath"] = model::storedPathText(*store_.referenceURL());
    doc["savedAt"] = model::Date::now().secondsSinceReferenceDate;
    doc["settings"] = model::toJson(currentCustomPresetSettings());
    if (companions.repairedSource) doc["repairedAudioFileName"] = *companions.repairedSource;
    if (companions.noiseProfile) doc["noiseProfileFileName"] = *companions.noiseProfile;
    doc["listeningNotes"] = model::JsonCodec<std::vector<model::ListeningNote>>::encode(model::ListeningNote::sanitized(store_.listeningNotes()));
    doc["auditionRegions"] = model::JsonCodec<std::vector<model::AuditionRegion>>::encode(
        model::AuditionRegion::sanitized(store_.auditionRegions(), std::nullopt));
    doc["referenceCues"] = model::toJson(store_.referenceCues().sanitized());

    const Json balance = sessionPropertyValues({SESSION_PLAN_ADAPTIVE_BALANCE_ACTIVE});
    const auto active = balance.find(std::string(SESSION_PLAN_ADAPTIVE_BALANCE_ACTIVE));
    if (active != balance.end() && active->is_boolean() && active->get<bool>() && store_.adaptiveBalancePreviousDynamicEQ()) {
        doc["adaptiveBalancePreviousDynamicEQ"] = model::toJson(*store_.adaptiveBalancePreviousDynamicEQ());
    }

    doc["repairWorkbench"] = model::toJson(model().saveRepairWorkbench(
        [&collector](const std::string& path, const std::string& name) { return collector.include(path, name); }));

    if (analysisRawJSON_) doc["analysisJSON"] = *analysisRawJSON_;
    // A baseline that cannot be written (a non-finite value) is left out; the session still saves.
    if (const auto baseline = model().smartRecommendationJSON()) doc["smartRecommendationJSON"] = *baseline;
    doc["chainLoudnessDeltaDB"] = chainLoudnessDeltaDB_;
    // The live limiter's correction beside it, so that the opened session plays at the level the
    // live chain had (a session written without them opens with neither).
    doc["limiterCeilingLoweringDB"] = limiterCeilingLoweringDB_;
    doc["postLimiterLoweringDB"] = postLimiterLoweringDB_;

    doc["versionSlots"] = model::JsonCodec<std::vector<model::SavedMasterVersion>>::encode(savedVersionSlots(
        [&collector](const std::string& path, const std::string&, const std::string& extension) {
            return collector.include(path, "version-" + model::Uuid::random().text() + "." + extension);
        }));
    if (loadedSnapshotID_) doc["loadedVersionID"] = loadedSnapshotID_->text();

    if (!stems_.empty()) {
        const auto savedStemKeys = model::recordKeys<model::SavedStem>();
        Json stems = Json::array();
        for (std::size_t i = 0; i < stems_.size(); ++i) {
            const Json live = model::toJson(stems_[i]);
            Json saved = Json::object();
            saved["sourcePath"] = model::storedPathText(sessionPlanLocalPath(stems_[i].sourceURL));
            for (const std::string_view key : savedStemKeys) {
                if (std::find(SESSION_PLAN_STEM_OWN.begin(), SESSION_PLAN_STEM_OWN.end(), key) != SESSION_PLAN_STEM_OWN.end()) {
                    continue;
                }
                if (const auto value = live.find(std::string(key)); value != live.end()) saved[std::string(key)] = *value;
            }
            if (const auto name = companions.repairedStems.find(static_cast<int>(i)); name != companions.repairedStems.end()) {
                saved["repairedFileName"] = name->second;
            }
            stems.push_back(std::move(saved));
        }
        doc["stems"] = std::move(stems);
        doc["stemHeadroomDB"] = stemHeadroomDB_;
        if (stemSessionName_) doc["stemSessionName"] = *stemSessionName_;
    }

    if (store_.stereoStemEQ()) {
        model::StereoStemEQState copy = *store_.stereoStemEQ();
        for (std::size_t i = 0; i < copy.sources.size(); ++i) {
            const QUrl packaged = sessionPlanPackageFileURL(collector.include(
                sessionPlanLocalPath(copy.sources[i].url), "stem-eq-" + std::to_string(i + 1) + ".wav"));
            copy.sources[i].url = packaged;
            copy.sources[i].sourceURL = packaged;
        }
        doc["stereoStemEQ"] = model::toJson(copy);
    }

    // Read back through the record, so the plan holds exactly what the document format stores,
    // in its order.
    const model::VelmarSession session = model::fromJson<model::VelmarSession>(doc);
    model::SessionWritePlan plan;
    plan.saveCount = sessionSaveCount_;
    try {
        plan.document = model::encode(session);
    } catch (const model::EncodeError& error) {
        throw model::SessionWriteError(model::SessionWriteError::Kind::io,
                                       std::string("The session could not be saved: ") + error.what() + ".");
    }
    plan.media = collector.take();
    return plan;
}

}  // namespace velmar::document
