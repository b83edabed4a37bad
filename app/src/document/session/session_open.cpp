// Opening a saved session: read and decode the document, find the song and reference (asking
// the shell where a moved file went), load the song with the saved settings, then restore what
// the loader does not know about and the saved versions, and mark the result clean.
#include "document/session/session_open.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <stdexcept>

#include "bridge/input_file_check.h"
#include "document/app_model.h"
#include "model/documents/custom_preset_apply.h"
#include "model/documents/secure_file_read.h"
#include "model/documents/session_files.h"
#include "model/source/stereo_stem_eq.h"
#include "model/records/file_url.h"
#include "model/records/record.h"
#include "model/records/value_rules.h"
#include "settings/style_tables.h"

namespace velmar::document {

namespace {

// A noise profile is a few kilobytes; anything this large is not one.
constexpr std::int64_t SESSION_OPEN_NOISE_PROFILE_LIMIT = 200000;

bool sessionOpenExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string sessionOpenTrimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

// A document that names a companion file in any form but a plain name finds nothing there;
// the rest of the document still opens.
void sessionOpenDropUnsafeName(std::optional<std::string>& name) {
    if (name && !sessionSidecarURL("/", *name)) name.reset();
}

// Where the private copies of a session's companion files go: the model's own folder of
// temporary files (private to the user, where every repair file lives, pruned and purged with
// them), or the system's temporary folder when there is none.
std::string sessionOpenCopyFolder(const std::string& renderFolder) {
    return renderFolder.empty() ? QDir::tempPath().toStdString() : renderFolder;
}

// The loader applies saved settings with the preset rules, which hold the overall width at
// 100 % (a preset's width only shapes the band widths) and turn the Character and Dynamics
// group switches on. A session stores the values the user left, so they come back as saved.
void sessionOpenRestoreExactSettings(settings::SettingsStore& store, const model::CustomPresetSettings& saved) {
    store.setWidthPct(model::clampOr(saved.widthPct, 0.0, 200.0, 100.0));
    if (saved.characterEnabled) store.setCharacterEnabled(*saved.characterEnabled);
    if (saved.dynamicsEnabled) store.setDynamicsEnabled(*saved.dynamicsEnabled);
}

}  // namespace

std::string sessionMediaFolder(const std::string& sessionURL) {
    if (model::SessionPackage::layout(sessionURL) == model::SessionPackage::Layout::package) {
        return (std::filesystem::path(sessionURL) / model::SessionPackage::MEDIA_FOLDER).string();
    }
    return std::filesystem::path(sessionURL).parent_path().string();
}

std::optional<std::string> sessionSidecarURL(const std::string& directory, std::string_view fileName) {
    const std::string name = sessionOpenTrimmed(fileName);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
    const std::filesystem::path base = std::filesystem::path(directory).lexically_normal();
    const std::filesystem::path candidate = (base / name).lexically_normal();
    std::filesystem::path parent = candidate.parent_path();
    std::filesystem::path baseDir = base;
    if (!baseDir.empty() && baseDir.filename().empty()) baseDir = baseDir.parent_path();
    if (parent != baseDir) return std::nullopt;
    for (const auto& part : candidate) {
        if (part == "..") return std::nullopt;
    }
    return candidate.string();
}

std::optional<std::string> existingSessionSidecarURL(const std::string& directory, std::string_view fileName) {
    if (directory.empty() || directory.front() != '/') return std::nullopt;
    struct stat folder {};
    if (::lstat(directory.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return std::nullopt;
    const auto candidate = sessionSidecarURL(directory, fileName);
    if (!candidate) return std::nullopt;
    struct stat file {};
    if (::lstat(candidate->c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
    return candidate;
}

std::string sessionDisplayName(const std::string& sessionURL) {
    std::string name = sessionURL;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

void SessionJob::applyCustomPresetSettings(const model::CustomPresetSettings& stored) {
    const model::PresetApplyTarget current{currentMasteringState(), store_.visualQuality()};
    std::optional<model::AnalysisFocus> focus;
    if (store_.analysis()) focus = model::analysisFocus(*store_.analysis());
    const model::StereoBandWidths widths =
        settings::recommendedStereoBands(stored.widthPct, stored.bassMono, focus, stored.selectedPresetID);
    const model::PresetApplyTarget applied = model::applyCustomPresetSettings(stored, current, widths);
    // The state's own application ends the Clarity and smoothness listening and the auditioned
    // notch; the solos, the Dynamic EQ's delta and the scan belong to the settings replaced.
    applyMasteringState(applied.state);
    store_.setVisualQuality(applied.visualQuality);
    store_.setSootheSoloBand(std::nullopt);
    store_.setDynEqSoloBand(std::nullopt);
    store_.setDynEqDeltaListen(false);
    // A scan still running reports under the generation it started with, and is dropped.
    store_.editResonanceScanGeneration([](int& generation) { ++generation; });
    store_.setResonanceScanRunning(false);
    store_.setResonanceScanResults(std::nullopt);
    store_.setResonanceScanFoundCount(std::nullopt);
}

model::VelmarSession SessionJob::readSessionDocument(const std::string& url) {
    QByteArray bytes;
    try {
        if (model::SessionPackage::layout(url) == model::SessionPackage::Layout::legacyFile) {
            bytes = model::SecureFileRead::read(url, model::SessionPackage::DOCUMENT_LIMIT);
        } else {
            bytes = model::SecureFileRead::read(model::SessionPackage::DOCUMENT_NAME, url,
                                                model::SessionPackage::DOCUMENT_LIMIT);
        }
    } catch (const model::SecureFileRead::Error& error) {
        throw model::SessionLoadError(error.failure() == model::SecureFileRead::Failure::tooLarge
                                          ? model::SessionLoadError::Kind::documentTooLarge
                                          : model::SessionLoadError::Kind::unsafeDocument);
    }
    model::VelmarSession session = model::decode<model::VelmarSession>(bytes.toStdString());
    // From here on a stored path is the file's own bytes, whichever form the document holds.
    session.audioPath = model::storedPathBytes(session.audioPath);
    if (session.referencePath) session.referencePath = model::storedPathBytes(*session.referencePath);
    if (session.stems) {
        for (model::SavedStem& stem : *session.stems) stem.sourcePath = model::storedPathBytes(stem.sourcePath);
    }
    return session;
}

void SessionJob::loadSession(const std::string& url, const model::MissingFileResolver& resolveMissingFile,
                           const std::optional<model::SessionRecoveryCandidate>& recovering) {
    // Taken before the read: a save elsewhere in between reads as a change, never the reverse.
    // An open that fails leaves the document open before, and what is known of its package.
    const auto stamp = model::SessionPackage::stamp(url);
    const model::VelmarSession session = readSessionDocument(url);
    // A save of this session that was killed left its staging folder beside it.
    model::SessionPackage::removeLeftoverStaging(std::filesystem::path(url).parent_path().string());
    struct KnownPackageRestorer {
        std::optional<std::pair<std::string, model::SessionPackage::Stamp>>& known;
        std::optional<std::pair<std::string, model::SessionPackage::Stamp>> before = known;
        bool opened = false;
        ~KnownPackageRestorer() {
            if (!opened) known = before;
        }
    } restorer{knownSessionPackage_};
    knownSessionPackage_.reset();
    if (stamp) knownSessionPackage_.emplace(url, *stamp);
    if (session.stems && !session.stems->empty()) {
        model().restoreStemSession(session, url, resolveMissingFile, recovering);
        restorer.opened = true;
        return;
    }
    // A relative song path would be found relative to wherever the application runs.
    if (session.audioPath.empty() || session.audioPath.front() != '/') {
        throw model::SessionLoadError(model::SessionLoadError::Kind::unsafeDocument);
    }
    const model::SessionFiles files = model::resolveSessionFiles(
        session, [](const std::string& path) { return sessionOpenExists(path); }, resolveMissingFile);
    const bool songMoved = files.audioPath != session.audioPath;
    const bool referenceMoved = files.referencePath && session.referencePath && *files.referencePath != *session.referencePath;
    const bool moved = songMoved || referenceMoved;
    // A song that is there but is no audio file (a FIFO, a device, a folder, 0 bytes) would
    // hold its reader for good: the session does not open, and the open document stays.
    if (const auto problem = bridge::inputFileProblemText(files.audioPath)) {
        throw std::runtime_error("The session's song cannot be opened. " + *problem);
    }

    // A stem EQ whose targets are not all in the session fails the open before anything changes.
    if (session.stereoStemEQ) (void)restoredStereoStemEQ(*session.stereoStemEQ, url);

    // Up to here the open document is untouched.
    clearStemSession();
    model().load(files.audioPath, session.settings, files.referencePath, false);
    restoreSessionExtras(session, url);
    restoreStereoStemEQ(session.stereoStemEQ, url);
    const int lost = installSessionVersions(session, url, resolveMissingFile);
    setCurrentSessionURL(url);
    restorer.opened = true;
    const std::string name = sessionDisplayName(url);
    const bool measuring = isPreparingExportMaster();

    std::string text;
    if (moved) {
        if (!recovering) {
            try {
                saveSession(url);
            } catch (const std::exception&) {
                // The session opened; the new location is stored at the next save.
            }
        }
        text = "Opened session: " + name + (measuring ? ". Measuring master\u2026" : ". Updated a moved file's location.");
    } else {
        text = "Opened session: " + name + (repairedSourceURL_ ? " (with repairs)" : "") +
               (measuring ? ". Measuring master\u2026" : ".");
    }
    if (lost > 0) sessionOpenDrops_.push_back(std::to_string(lost) + " saved version" + (lost == 1 ? "" : "s"));
    markSessionClean();
    finishRecoveryRestore(recovering, name);
    if (recovering) {
        showSessionOpenStatus(status(), "", true);
    } else {
        showSessionOpenStatus(text, lostVersionsText(lost), false);
    }
}

void SessionJob::showSessionOpenStatus(const std::string& routine, const std::string& tail, bool keepRoutine) {
    // One rule for every open: a notice of something that did not come back outranks the
    // routine line (or follows it, when that line asks something of the user), and stays until
    // the next status rather than lapsing with a timer.
    if (!sessionOpenNotice_) {
        setStatus(routine + tail);
        return;
    }
    setStatus((keepRoutine ? routine + " " : "") + *sessionOpenNotice_ + tail);
    sessionOpenNotice_.reset();
}

std::string SessionJob::lostVersionsText(int lost) {
    if (lost <= 0) return "";
    return " " + std::to_string(lost) + " saved version" + (lost == 1 ? "" : "s") + " could not be restored.";
}

void SessionJob::finishRecoveryRestore(const std::optional<model::SessionRecoveryCandidate>& recovering,
                                     const std::string& name) {
    if (!recovering) return;
    currentSessionNeedsRecoverySave_ = true;
    setCurrentSessionURL(std::nullopt);
    setIsSessionDirty(true);
    if (recoveryController_) recoveryController_->adopted(*recovering);
    // The copy's package is always "Session.velmar": the work is named as its record names it.
    const std::string recorded = model::recoveryNameBytes(recovering->record.name);
    const std::string shown = recorded.empty() ? name : recorded;
    setStatus("Recovered " + shown + ". Save Session to keep this recovered work.");
}

void SessionJob::setRecoveryController(std::unique_ptr<SessionRecoveryHooks> controller) {
    recoveryController_ = std::move(controller);
}

void SessionJob::requestRecoveryCheckpoint() {
    if (recoveryController_) recoveryController_->requestCheckpoint();
}

void SessionJob::endRecoverySession() {
    if (recoveryController_) recoveryController_->endSession();
}

void SessionJob::restoreSessionExtras(const model::VelmarSession& stored, const std::string& url) {
    sessionOpenRestoreExactSettings(store_, stored.settings);
    model::VelmarSession session = stored;
    // Versions are installed on their own; companion names that are not plain find nothing.
    session.versionSlots.reset();
    // A repaired-audio name that is not plain counts as a missing file (it finds nothing), so
    // the user hears of it like any other missing repair.
    const bool repairNamed = session.repairedAudioFileName && !session.repairedAudioFileName->empty();
    const bool noiseProfileNamed = session.noiseProfileFileName && !session.noiseProfileFileName->empty();
    sessionOpenDropUnsafeName(session.repairedAudioFileName);
    sessionOpenDropUnsafeName(session.noiseProfileFileName);
    if (session.repairWorkbench) sessionOpenDropUnsafeName(session.repairWorkbench->baselineFileName);
    if (session.stems) {
        for (model::SavedStem& stem : *session.stems) sessionOpenDropUnsafeName(stem.repairedFileName);
    }
    const double duration = player_->duration();
    const std::optional<double> songDuration =
        std::isfinite(duration) && duration > 0.0 ? std::optional<double>(duration) : std::nullopt;
    const model::SessionLoadPlan plan = model::planSessionLoad(session, songDuration, {});
    const std::string folder = sessionMediaFolder(url);

    store_.setListeningNotes(model::ListeningNote::sanitized(plan.listeningNotes));
    store_.setAuditionRegions(model::AuditionRegion::sanitized(plan.auditionRegions, std::nullopt));
    store_.setReferenceCues(plan.referenceCues);
    store_.setAdaptiveBalancePreviousDynamicEQ(plan.adaptiveBalancePreviousDynamicEQ);
    if (plan.smartAnalysisPermissions) setSmartAnalysisPermissions(*plan.smartAnalysisPermissions);
    setSmartGenreGuidance(plan.smartGenreGuidance);
    setSmartAnalysisBlockedSections({});

    if (plan.analysis) {
        store_.setAnalysis(plan.analysis->record);
        setAnalysisRawJSON(plan.analysis->text);
        if (!session.settings.smartIntent) {
            if (const auto suggested = model().suggestion(); suggested && suggested->intent) {
                setSmartIntent(model::smartIntentFrom(suggested->intent));
            }
        }
    }
    model().restoreSmartRecommendation(plan.smartRecommendationJSON);
    setAnalyzedStemSignature(plan.analyzedStemSignature);
    if (plan.chainLoudnessDeltaDB) {
        chainLoudnessDeltaDB_ = *plan.chainLoudnessDeltaDB;
        postLimiterLoweringDB_ = plan.postLimiterLoweringDB;
        limiterCeilingLoweringDB_ = plan.limiterCeilingLoweringDB;
        syncRTParams();
    }
    if (plan.limiterPushDB) store_.setLimiterPushDB(*plan.limiterPushDB);
    if (plan.limiterReleaseStyle) store_.setLimiterReleaseStyle(*plan.limiterReleaseStyle);
    if (plan.ditherMode) store_.setDitherMode(*plan.ditherMode);
    if (plan.exportSampleRate) store_.setExportSampleRate(*plan.exportSampleRate);
    setExportMetadata(plan.exportMetadata);
    store_.setArtifactRepairDepth(plan.artifactRepairDepth);
    store_.setAlignFlipPolarity(plan.alignFlipPolarity);
    store_.setAlignDelaySamples(plan.alignDelaySamples);
    store_.setResonanceScanLength(plan.resonanceScanLength);
    store_.setResonanceScanHearing(plan.resonanceScanHearing);
    store_.setReferenceMatchProfile(plan.referenceMatchProfile);
    store_.setEqBandsBeforeReferenceMatch(plan.referenceProfileMatched || !session.referenceProfileMatched.value_or(false)
                                              ? plan.eqBandsBeforeReferenceMatch
                                              : std::nullopt);
    setReferenceMatchSnapshot(plan.referenceMatchSnapshot);
    store_.setReferenceProfileMatched(plan.referenceProfileMatched);

    const model::RepairLoadValues& r = plan.repair;
#define VELMAR_SESSION_OPEN_REPAIR(name, Name) \
    if (r.name) store_.set##Name(*r.name);
    VELMAR_SESSION_OPEN_REPAIR(deClickAmt, DeClickAmt)
    VELMAR_SESSION_OPEN_REPAIR(deCrackleAmt, DeCrackleAmt)
    VELMAR_SESSION_OPEN_REPAIR(deHumAmt, DeHumAmt)
    VELMAR_SESSION_OPEN_REPAIR(deClipAmt, DeClipAmt)
    VELMAR_SESSION_OPEN_REPAIR(deNoiseAmt, DeNoiseAmt)
    VELMAR_SESSION_OPEN_REPAIR(deWarbleAmt, DeWarbleAmt)
    VELMAR_SESSION_OPEN_REPAIR(transientReconstructAmt, TransientReconstructAmt)
    VELMAR_SESSION_OPEN_REPAIR(deWarbleMaxCents, DeWarbleMaxCents)
    VELMAR_SESSION_OPEN_REPAIR(deWarblePreserve, DeWarblePreserve)
    VELMAR_SESSION_OPEN_REPAIR(transientMaxLiftDB, TransientMaxLiftDB)
    VELMAR_SESSION_OPEN_REPAIR(transientFocusHz, TransientFocusHz)
    VELMAR_SESSION_OPEN_REPAIR(unCompressAmt, UnCompressAmt)
    VELMAR_SESSION_OPEN_REPAIR(deClipThresholdDB, DeClipThresholdDB)
    VELMAR_SESSION_OPEN_REPAIR(deHumBaseMode, DeHumBaseMode)
    VELMAR_SESSION_OPEN_REPAIR(deHumCustomHz, DeHumCustomHz)
    VELMAR_SESSION_OPEN_REPAIR(deHumHarmonics, DeHumHarmonics)
    VELMAR_SESSION_OPEN_REPAIR(deClickFreqBias, DeClickFreqBias)
    VELMAR_SESSION_OPEN_REPAIR(deCrackleFreqBias, DeCrackleFreqBias)
#undef VELMAR_SESSION_OPEN_REPAIR

    store_.setRepairSelectionStart(plan.repairSelectionStart);
    store_.setRepairSelectionEnd(plan.repairSelectionEnd);

    // The noise profile: a private copy the model owns from now on.
    if (plan.noiseProfileFileName && !plan.noiseProfileFileName->empty()) {
        bool restored = false;
        if (const auto found = existingSessionSidecarURL(folder, *plan.noiseProfileFileName)) {
            try {
                const QByteArray bytes = model::SecureFileRead::read(
                    std::filesystem::path(*found).filename().string(), folder, SESSION_OPEN_NOISE_PROFILE_LIMIT);
                const std::string copy =
                    sessionOpenCopyFolder(model().renderFolder()) + "/velmar_noise_profile_" + model::Uuid::random().text() + ".json";
                QSaveFile out(QString::fromStdString(copy));
                if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit()) {
                    deNoiseProfileURL_ = copy;
                    store_.setDeNoiseProfileLearned(plan.deNoiseProfileLearned);
                    restored = true;
                }
            } catch (const model::SecureFileRead::Error&) {
                // Dropped below, as a missing profile.
            }
        }
        if (!restored) {
            deNoiseProfileURL_.reset();
            store_.setDeNoiseProfileLearned(false);
        }
        if (!restored) sessionOpenDrops_.push_back("the learned noise profile");
    } else if (noiseProfileNamed) {
        deNoiseProfileURL_.reset();
        store_.setDeNoiseProfileLearned(false);
        sessionOpenDrops_.push_back("the learned noise profile");
    }

    // The repaired source: a private copy, which replaces the loaded working source. Missing,
    // a link, a FIFO, a name that is not plain or a copy that fails: the song opens unrepaired,
    // and the notice stays on the status line (it outranks the open's routine text).
    if (repairNamed) {
        std::optional<std::string> found;
        if (plan.repairedAudioFileName && !plan.repairedAudioFileName->empty()) {
            found = existingSessionSidecarURL(folder, *plan.repairedAudioFileName);
        }
        bool restored = false;
        if (found) {
            const std::string copy = sessionOpenCopyFolder(model().renderFolder()) + "/velmar_repair_" + model::Uuid::random().text() + ".wav";
            std::error_code error;
            if (std::filesystem::copy_file(*found, copy, error)) {
                setRepairedSourceURL(copy);
                repairUndoStack_.clear();
                setRepairHistory({});
                reloadAfterRepairSourceChange("");
                restored = true;
            }
        }
        if (!restored) {
            setRepairedSourceURL(std::nullopt);
            sessionOpenDrops_.push_back("the repaired audio");
            sessionOpenNotice_ = "Session opened, but the saved repair audio file was missing.";
            setStatus(*sessionOpenNotice_);
        }
    }
    // Its files are copied off the main thread; a saved repair history that cannot come back (its
    // baseline or a profile missing, a link or a FIFO, or steps that do not fit the song) is named
    // among what the next save leaves out.
    model().restoreRepairWorkbench(plan.repairWorkbench, folder);
}

}  // namespace velmar::document
