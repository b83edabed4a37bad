// Saving the open document as a session package: capture the plan, read it back, write the
// package, then point the live state at the copies inside it and mark the session clean.
#include <sys/stat.h>

#include <map>

#include <QUrl>

#include "document/app_model.h"
#include "model/records/record.h"

namespace velmar::document {

namespace {

std::string sessionSaveMediaPath(const std::string& packageURL, const std::string& name) {
    return packageURL + "/" + model::SessionPackage::MEDIA_FOLDER + "/" + name;
}

bool sessionSaveIsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The package's name as the user sees it: its last component without the extension.
std::string sessionSaveDisplayName(const std::string& packageURL) {
    std::string name = packageURL;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

}  // namespace

void SessionJob::rememberSessionPackage(const std::string& packageURL) {
    knownSessionPackage_.reset();
    if (const auto stamp = model::SessionPackage::stamp(packageURL)) knownSessionPackage_.emplace(packageURL, *stamp);
}

bool SessionJob::sessionPackageChangedElsewhere(const std::string& packageURL) const {
    if (!knownSessionPackage_ || knownSessionPackage_->first != packageURL) return false;
    if (currentSessionURL() != std::optional<std::string>(packageURL)) return false;
    const auto now = model::SessionPackage::stamp(packageURL);
    return now && *now != knownSessionPackage_->second;
}

void SessionJob::saveSession(const std::string& packageURL) {
    const model::SessionWritePlan plan = captureSessionWritePlan();
    plan.refuseOversizedDocument();
    // Everything after the write follows the document as it will be read again.
    const model::VelmarSession saved = model::decode<model::VelmarSession>(plan.document);
    std::map<int, std::string> repairedStems;
    if (saved.stems) {
        for (std::size_t i = 0; i < saved.stems->size(); ++i) {
            if (const auto& name = (*saved.stems)[i].repairedFileName) repairedStems[static_cast<int>(i)] = *name;
        }
    }

    struct stat info {};
    const bool existed = ::lstat(packageURL.c_str(), &info) == 0;
    const bool overLegacyFile = existed && model::SessionPackage::layout(packageURL) == model::SessionPackage::Layout::legacyFile;
    plan.write(packageURL);
    rememberSessionPackage(packageURL);
    ++sessionSaveCount_;
    if (overLegacyFile) model::SessionPackage::removeLegacySidecars(packageURL);

    // Repaired stems play their package copies.
    for (const auto& [index, name] : repairedStems) {
        const std::string path = sessionSaveMediaPath(packageURL, name);
        if (index < 0 || static_cast<std::size_t>(index) >= stems_.size() || !sessionSaveIsRegularFile(path)) continue;
        std::vector<model::Stem> stems = stems_;
        stems[static_cast<std::size_t>(index)].url = QUrl::fromLocalFile(QString::fromStdString(path));
        setStems(stems);
    }
    restoreStereoStemEQ(saved.stereoStemEQ, packageURL);
    reinstallSessionVersions(saved, packageURL);

    std::string suffix = repairedStems.empty() ? "" : " (including repairs)";
    if (saved.repairedAudioFileName) {
        setRepairedSourceURL(sessionSaveMediaPath(packageURL, *saved.repairedAudioFileName));
        reloadAfterRepairSourceChange("");
        suffix = " (including repairs)";
    }
    setCurrentSessionURL(packageURL);
    markSessionClean();
    const std::string stemPart = stems_.empty() ? "" : " " + std::to_string(stems_.size()) + " stems.";
    const std::string message = "Saved session: " + sessionSaveDisplayName(packageURL) + suffix + "." + stemPart;
    if (sessionOpenDrops_.empty()) {
        setTransientStatus(message, 3.2);
        return;
    }
    // What the package was opened without is not in this one either: said once, and kept on
    // the status line rather than lapsing.
    std::string dropped;
    for (std::size_t i = 0; i < sessionOpenDrops_.size(); ++i) {
        if (i > 0) dropped += i + 1 == sessionOpenDrops_.size() ? " and " : ", ";
        dropped += sessionOpenDrops_[i];
    }
    sessionOpenDrops_.clear();
    setStatus(message + " Not saved, as the session was opened without it: " + dropped + ".");
}

}  // namespace velmar::document
