#include "ui/home/session_home_summary.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "model/documents/session_files.h"
#include "model/records/json_io.h"

namespace velmar::ui::home {

namespace {

// Whether anything exists at `path` (a broken link counts as missing, as a plain existence
// check does).
bool sessionHomePathExists(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

SessionHomeSummary SessionHomeSummary::unavailableSummary() {
    return {QStringLiteral("Session unavailable"), std::nullopt, false, true};
}

SessionHomeSummary SessionHomeSummary::fromDocument(const QByteArray& bytes) {
    std::string audioPath;
    double savedAt = 0;
    std::vector<std::string> stemPaths;
    try {
        const model::Json document = model::parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!document.is_object()) return unavailableSummary();
        const auto audio = document.find("audioPath");
        if (audio == document.end() || !audio->is_string()) return unavailableSummary();
        audioPath = audio->get<std::string>();
        // A date is stored as a number of seconds since 2001-01-01.
        const auto saved = document.find("savedAt");
        if (saved == document.end() || !saved->is_number()) return unavailableSummary();
        savedAt = saved->get<double>();
        const auto stems = document.find("stems");
        if (stems != document.end() && !stems->is_null()) {
            if (!stems->is_array()) return unavailableSummary();
            for (const model::Json& stem : *stems) {
                if (!stem.is_object()) return unavailableSummary();
                const auto source = stem.find("sourcePath");
                const auto name = stem.find("name");
                if (source == stem.end() || !source->is_string() || name == stem.end() || !name->is_string()) {
                    return unavailableSummary();
                }
                stemPaths.push_back(source->get<std::string>());
            }
        }
    } catch (const std::exception&) {
        return unavailableSummary();
    }
    SessionHomeSummary summary;
    std::vector<std::string> sources;
    if (!stemPaths.empty()) {
        summary.source = QString::number(stemPaths.size()) + QStringLiteral(" stems");
        sources = stemPaths;
    } else {
        summary.source = QFileInfo(QString::fromStdString(audioPath)).fileName();
        sources.push_back(audioPath);
    }
    summary.savedAt = model::Date{savedAt};
    for (const std::string& path : sources) {
        if (!sessionHomePathExists(path)) {
            summary.missingAudio = true;
            break;
        }
    }
    return summary;
}

SessionHomeSummary SessionHomeSummary::read(const QUrl& url) {
    try {
        return fromDocument(model::readSessionData(url.toLocalFile()));
    } catch (const std::exception&) {
        return unavailableSummary();
    }
}

}  // namespace velmar::ui::home
