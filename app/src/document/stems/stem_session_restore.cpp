// Reopening a saved stem session: every stem file found again (asking where a moved one went),
// each stem rebuilt from its saved record with every value in range, repaired stem audio taken
// from the package, the memory rule, then the stem session started and, once it plays, the rest
// of the session restored and marked clean.
#include <sys/stat.h>

#include <QPointer>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <stdexcept>

#include "bridge/input_file_check.h"
#include "document/app_model.h"
#include "document/session/session_open.h"
#include "document/stems/stem_session.h"
#include "model/documents/session_load_plan.h"
#include "model/records/file_url.h"
#include "playback/loading/stem_memory_estimate.h"

namespace velmar::document {

namespace {

bool stemRestoreExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

void StemsJob::restoreStemSession(const model::VelmarSession& session, const std::string& url,
                                  const model::MissingFileResolver& resolveMissingFile,
                                  const std::optional<model::SessionRecoveryCandidate>& recovering) {
    if (!session.stems || session.stems->empty()) throw model::SessionLoadError(model::SessionLoadError::Kind::userCancelled);
    const std::string folder = sessionMediaFolder(url);
    std::map<QString, QUrl> relocations;
    bool relocated = false;
    std::vector<model::Stem> stems;
    int missingRepairs = 0;
    for (const model::SavedStem& stored : *session.stems) {
        model::SavedStem saved = stored;
        const QString storedPath = QString::fromStdString(saved.sourcePath);
        if (!stemRestoreExists(saved.sourcePath)) {
            const model::MissingFileResolution answer = resolveMissingFile(model::SessionFileRole::stem, storedPath);
            if (answer.kind != model::MissingFileResolution::Kind::relocated) {
                throw model::SessionLoadError(model::SessionLoadError::Kind::userCancelled);
            }
            relocations[storedPath] = answer.url;
            relocated = true;
            saved.sourcePath = model::localFilePath(answer.url);
        }
        // A stem that is there but is no audio file (a FIFO, a device, a folder, 0 bytes) would
        // hold its reader for good: the session does not open, and says which stem it was.
        if (const auto problem = bridge::inputFileProblemText(saved.sourcePath)) {
            throw std::runtime_error("The stem \u201c" + saved.name + "\u201d cannot be opened. " + *problem);
        }
        const model::Uuid id = model::Uuid::random();
        model::Stem stem = model::restoredStem(saved, model::Stem::defaultEQ(id)).stem;
        stem.id = id;
        stem.bakedRepair.reset();
        stem.repairHistory.clear();
        std::optional<std::string> repaired;
        if (saved.repairedFileName) repaired = existingSessionSidecarURL(folder, *saved.repairedFileName);
        if (repaired) {
            stem.url = QUrl::fromLocalFile(QString::fromStdString(*repaired));
            stem.bakedRepair = saved.bakedRepair;
            if (saved.repairHistory && !saved.repairHistory->empty()) {
                stem.repairHistory = *saved.repairHistory;
            } else if (saved.bakedRepair) {
                model::StemRepairRecord record;
                record.id = model::Uuid::random();
                record.appliedAt = model::Date::now();
                record.repair = *saved.bakedRepair;
                stem.repairHistory = {record};
            }
        } else {
            if (saved.repairHistory) stem.repairHistory = *saved.repairHistory;
            if (saved.bakedRepair || saved.repairedFileName) ++missingRepairs;
        }
        stems.push_back(std::move(stem));
    }

    if (!affordsStemSet(stemPaths(stems))) throw model::SessionLoadError(model::SessionLoadError::Kind::userCancelled);

    std::optional<std::string> reference;
    if (session.referencePath) {
        if (stemRestoreExists(*session.referencePath)) {
            reference = *session.referencePath;
        } else {
            const model::MissingFileResolution answer =
                resolveMissingFile(model::SessionFileRole::reference, QString::fromStdString(*session.referencePath));
            switch (answer.kind) {
            case model::MissingFileResolution::Kind::relocated:
                reference = model::localFilePath(answer.url);
                relocated = true;
                break;
            case model::MissingFileResolution::Kind::skip: break;
            case model::MissingFileResolution::Kind::cancel:
                throw model::SessionLoadError(model::SessionLoadError::Kind::userCancelled);
            }
        }
    }

    // Versions ask about a stem once: a relocated stem is known, and every answer is remembered.
    auto answers = std::make_shared<std::map<QString, model::MissingFileResolution>>();
    for (const auto& [path, to] : relocations) (*answers)[path] = model::MissingFileResolution::relocated(to);
    model::MissingFileResolver remembering = [answers, resolveMissingFile](model::SessionFileRole role, const QString& path) {
        if (const auto found = answers->find(path); found != answers->end()) return found->second;
        const model::MissingFileResolution answer = resolveMissingFile(role, path);
        (*answers)[path] = answer;
        return answer;
    };

    QPointer<AppModel> guard(&model());
    beginStemSession(std::move(stems), session.stemSessionName, session.settings, reference, true,
                     [guard, session, url, remembering, relocated, recovering, missingRepairs] {
                         if (!guard) return;
                         guard->finishStemSessionRestore(session, url, remembering, relocated, recovering, missingRepairs);
                     });
}

std::vector<std::string> StemsJob::normalizedStemAnalysisSignature(const std::vector<std::string>& stored) {
    std::vector<std::string> out;
    out.reserve(stored.size());
    for (const std::string& token : stored) {
        std::size_t end = 0;
        for (int part = 0; part < 3 && end != std::string::npos; ++part) {
            end = token.find('|', part == 0 ? 0 : end + 1);
        }
        out.push_back(token.substr(0, end));
    }
    return out;
}

void StemsJob::finishStemSessionRestore(const model::VelmarSession& session, const std::string& url,
                                        const model::MissingFileResolver& resolve, bool relocated,
                                        const std::optional<model::SessionRecoveryCandidate>& recovering,
                                        int missingRepairs) {
    model().restoreSessionExtras(session, url);
    const int lost = model().installSessionVersions(session, url, resolve);
    // Signatures written by older versions carry more parts than today's: compare like with like.
    const std::vector<std::string> signature = analyzedStemSignature()
                                                   ? normalizedStemAnalysisSignature(*analyzedStemSignature())
                                                   : stemAnalysisSignature();
    if (analyzedStemSignature() != signature) setAnalyzedStemSignature(signature);
    refreshStaleAnalysisBanner();
    setCurrentSessionURL(url);
    if (relocated && !recovering) {
        try {
            model().saveSession(url);
        } catch (const std::exception&) {
            // The session opened; the new locations are stored at the next save.
        }
    }
    const std::string name = sessionDisplayName(url);
    std::string text = "Opened session: " + name + ". ";
    if (missingRepairs == 0) {
        text += relocated ? "Updated a moved stem's location." : "Live monitoring ready.";
    } else {
        text += std::to_string(missingRepairs) + " repaired " + (missingRepairs == 1 ? "stem was" : "stems were") +
                " missing " + (missingRepairs == 1 ? "its" : "their") + " saved audio and opened unrepaired.";
    }
    if (missingRepairs > 0) {
        sessionOpenDrops_.push_back("the saved audio of " + std::to_string(missingRepairs) + " repaired stem" +
                                    (missingRepairs == 1 ? "" : "s"));
    }
    if (lost > 0) sessionOpenDrops_.push_back(std::to_string(lost) + " saved version" + (lost == 1 ? "" : "s"));
    markSessionClean();
    finishRecoveryRestore(recovering, name);
    if (recovering) {
        model().showSessionOpenStatus(status(), "", true);
    } else if (!sessionOpenNotice_ && lost == 0) {
        // "Live monitoring ready." only once the stems play.
        setStatusWhenLiveReady(text);
    } else {
        model().showSessionOpenStatus(text, model().lostVersionsText(lost), true);
    }
}

}  // namespace velmar::document
