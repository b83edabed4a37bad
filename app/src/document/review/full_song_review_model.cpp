// What the model keeps of the full-song review: the controller it owns, whether a review may
// start, the identity of what a review is made for, and the reviewed master's report while it
// still describes the song.
#include <QByteArray>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "document/app_model.h"
#include "document/review/full_song_review.h"
#include "model/records/json_io.h"

namespace velmar::document {

namespace {

using model::Json;

constexpr model::WriteOptions FULL_SONG_REVIEW_WRITER{.sortedKeys = true, .escapeSlash = true};

std::string fullSongReviewBase64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// {"path", "mtime" (seconds since 1970), "bytes"} of a source file; none when it cannot be read.
std::optional<Json> fullSongReviewSource(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    Json out = Json::object();
    out["path"] = path;
    out["mtime"] = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    out["bytes"] = static_cast<int64_t>(info.st_size);
    return out;
}

std::string fullSongReviewStemPath(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString();
}

}  // namespace

OwnedPart<FullSongReviewController> ReviewJob::makeFullSongReview() {
    // The review's renders are heard through the live engine's monitoring, timed by the model's clock.
    auto open = [this](const std::string& file, playback::RealtimeEngine& monitor) {
        playback::MonitorEngineLink link;
        link.headphones = &monitor.headphones();
        link.monitoring = &monitor.monitoring();
        link.devices = model().codecPreviewState().devices;
        return playback::MonitoredAudioPlayer::open(file, std::move(link), model().codecAuditionPlayerOptions());
    };
    return OwnedPart<FullSongReviewController>(new FullSongReviewController(std::move(open), *services_.scheduler));
}

bool ReviewJob::fullSongReviewWorking() const { return fullSongReview_->working(); }

void ReviewJob::startFullSongReview() { fullSongReview_->start(model()); }

void ReviewJob::cancelFullSongReview() { fullSongReview_->cancel(); }

std::optional<model::MasterReport> ReviewJob::currentFullSongReviewReport() const {
    const FullSongReviewController& review = *fullSongReview_;
    if (review.working() || !review.baseline() || !review.isCurrent(model())) return std::nullopt;
    return review.baseline()->report;
}

std::optional<std::string> ReviewJob::fullSongReviewIdentity() const {
    const auto input = effectiveInputURL();
    if (!input) return std::nullopt;
    const auto render = model().currentRenderFingerprintData();
    if (!render) return std::nullopt;
    try {
        Json r = Json::object();
        r["settings"] =
            fullSongReviewBase64(model::writeJson(model::toJson(model().currentCustomPresetSettings()), FULL_SONG_REVIEW_WRITER));
        r["render"] = fullSongReviewBase64(*render);
        r["permissions"] =
            fullSongReviewBase64(model::writeJson(model::toJson(smartAnalysisPermissions_), FULL_SONG_REVIEW_WRITER));
        // The song's file, then every file the render sums (a stem session's stems or a stem EQ's targets).
        std::vector<std::string> paths{*input};
        for (const model::Stem& stem : model().renderSources()) paths.push_back(fullSongReviewStemPath(stem.url));
        Json sources = Json::array();
        for (const std::string& path : paths) {
            auto source = fullSongReviewSource(path);
            if (!source) return std::nullopt;
            sources.push_back(std::move(*source));
        }
        r["sources"] = std::move(sources);
        r["limiterPushDB"] = store_.limiterPushDB();
        r["trimStart"] = store_.trimStart();
        r["trimEnd"] = store_.trimEnd();
        r["fadeIn"] = store_.fadeIn();
        r["fadeOut"] = store_.fadeOut();
        r["fadeInShape"] = store_.fadeInShape();
        r["fadeOutShape"] = store_.fadeOutShape();
        return model::writeJson(r, FULL_SONG_REVIEW_WRITER);
    } catch (const model::EncodeError&) {
        return std::nullopt;
    }
}

}  // namespace velmar::document
