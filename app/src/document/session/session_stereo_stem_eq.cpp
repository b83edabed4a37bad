// A session's stored stem EQ bound again to the session's own copies of its four targets, when
// the session is opened and right after it is saved, so the live targets are the package's files.
#include <QUrl>

#include "document/app_model.h"
#include "document/session/session_open.h"
#include "model/source/stereo_stem_eq.h"

namespace velmar::document {

model::StereoStemEQState SessionJob::restoredStereoStemEQ(const model::StereoStemEQState& stored,
                                                        const std::string& sessionURL) const {
    model::StereoStemEQState state = stored.validated();
    const std::string folder = sessionMediaFolder(sessionURL);
    for (model::Stem& source : state.sources) {
        const auto found = existingSessionSidecarURL(folder, source.url.fileName().toStdString());
        if (!found) throw model::StereoStemEQError(model::StereoStemEQError::Kind::invalidPreparation);
        source.url = QUrl::fromLocalFile(QString::fromStdString(*found));
        source.sourceURL = source.url;
    }
    return state;
}

void SessionJob::restoreStereoStemEQ(const std::optional<model::StereoStemEQState>& stored,
                                   const std::string& sessionURL) {
    if (!stored) return;
    store_.setStereoStemEQ(restoredStereoStemEQ(*stored, sessionURL));
}
}  // namespace velmar::document
