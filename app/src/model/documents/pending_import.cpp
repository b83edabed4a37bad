#include "model/documents/pending_import.h"

namespace velmar::model {

std::string PendingImport::title() const {
    if (kind == Kind::track) return "Analyze this track?";
    return "Analyze these " + std::to_string(urls.size()) + " stems?";
}

std::string PendingImport::subject() const {
    if (kind == Kind::stems) return std::to_string(urls.size()) + " stems";
    if (urls.empty()) return "this track";
    return urls.front().fileName(QUrl::FullyDecoded).toStdString();
}

}  // namespace velmar::model
