#include "document/album/album_processor.h"

#include "document/core/owned_parts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>

namespace velmar::document {

namespace {

// Two paths name the same song when they agree with "." and ".." steps resolved; links are
// not followed.
std::string albumStandardised(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().generic_string();
}

// The last component of `path` without its extension ("/a/Song.final.wav" -> "Song.final"); a
// name that only begins with a dot keeps it.
std::string albumTitle(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return std::filesystem::path(trimmed).stem().string();
}

// Edits smaller than this are rounding in the editor, not a change.
constexpr double ALBUM_ENVELOPE_EPSILON = 0.0001;

}  // namespace

bool AlbumProcessor::canAnalyze() const {
    return !tracks_.empty() && !isRunning_ && !isAnalyzing_;
}

bool AlbumProcessor::canRun() const {
    return !tracks_.empty() && preflightReady_ && !isRunning_ && !isAnalyzing_;
}

void AlbumProcessor::addFiles(const std::vector<std::string>& urls) {
    // The songs queued when the call began; songs added by this call do not join the set.
    std::set<std::string> queued;
    for (const AlbumTrack& track : tracks_) queued.insert(albumStandardised(track.url));
    for (const std::string& url : urls) {
        if (queued.count(albumStandardised(url)) != 0) continue;
        AlbumTrack track;
        track.id = model::Uuid::random();
        track.url = url;
        track.title = albumTitle(url);
        track.status = AlbumTrack::Status::queued();
        modifyTracks([&](std::vector<AlbumTrack>& list) { list.push_back(std::move(track)); });
    }
    invalidatePreflight(true);
}

void AlbumProcessor::invalidatePreflight(bool keepingAnalysis) {
    setPreflightReady(false);
    setCompleted(false);
    plannedRequests_.clear();
    if (!keepingAnalysis) analysisCache_.clear();
    for (size_t i = 0; i < tracks_.size(); ++i) {
        modifyTracks([i](std::vector<AlbumTrack>& list) {
            AlbumTrack& track = list[i];
            track.status = AlbumTrack::Status::queued();
            track.proposedLUFS.reset();
            track.warnings.clear();
        });
    }
}

void AlbumProcessor::remove(const AlbumTrack& track) {
    const model::Uuid id = track.id;
    modifyTracks([&id](std::vector<AlbumTrack>& list) {
        std::erase_if(list, [&id](const AlbumTrack& t) { return t.id == id; });
    });
    analysisCache_.erase(id);
    plannedRequests_.erase(id);
    // The resolved anchor is left for the next plan to replace.
    if (anchorTrackID_ == id) setAnchorTrackID(std::nullopt);
    invalidatePreflight(true);
}

void AlbumProcessor::move(const std::set<size_t>& offsets, size_t destination) {
    modifyTracks([&](std::vector<AlbumTrack>& list) {
        const size_t target = std::min(destination, list.size());
        std::vector<AlbumTrack> moved;
        std::vector<AlbumTrack> kept;
        size_t before = 0;  // kept tracks in front of the destination
        for (size_t i = 0; i < list.size(); ++i) {
            if (offsets.count(i) != 0) {
                moved.push_back(std::move(list[i]));
            } else {
                if (i < target) ++before;
                kept.push_back(std::move(list[i]));
            }
        }
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(before), std::make_move_iterator(moved.begin()),
                    std::make_move_iterator(moved.end()));
        list = std::move(kept);
    });
    setCompleted(false);
}

double AlbumProcessor::envelopeValue(const model::Uuid& id, AlbumEnvelopeField field) const {
    const auto it = std::find_if(tracks_.begin(), tracks_.end(), [&id](const AlbumTrack& t) { return t.id == id; });
    return it == tracks_.end() ? 0.0 : (*it).*field;
}

void AlbumProcessor::setEnvelopeValue(const model::Uuid& id, AlbumEnvelopeField field, double value,
                                      AlbumEnvelopeRange range, bool invalidatesAnalysis) {
    const auto it = std::find_if(tracks_.begin(), tracks_.end(), [&id](const AlbumTrack& t) { return t.id == id; });
    if (it == tracks_.end()) return;
    const size_t index = static_cast<size_t>(it - tracks_.begin());
    const double clamped = std::isfinite(value) ? std::min(std::max(value, range.lower), range.upper) : 0.0;
    if (std::abs(clamped - tracks_[index].*field) <= ALBUM_ENVELOPE_EPSILON) return;
    modifyTracks([&](std::vector<AlbumTrack>& list) { list[index].*field = clamped; });
    setCompleted(false);
    if (invalidatesAnalysis) invalidateTrack(id);
}

void AlbumProcessor::resetEnvelope(const model::Uuid& id) {
    const auto it = std::find_if(tracks_.begin(), tracks_.end(), [&id](const AlbumTrack& t) { return t.id == id; });
    if (it == tracks_.end()) return;
    const size_t index = static_cast<size_t>(it - tracks_.begin());
    const bool hadTrim = it->trimStart > ALBUM_ENVELOPE_EPSILON || it->trimEnd > ALBUM_ENVELOPE_EPSILON;
    for (const AlbumEnvelopeField field : {&AlbumTrack::fadeIn, &AlbumTrack::fadeOut, &AlbumTrack::fadeInShape,
                                           &AlbumTrack::fadeOutShape, &AlbumTrack::trimStart, &AlbumTrack::trimEnd}) {
        modifyTracks([&](std::vector<AlbumTrack>& list) { list[index].*field = 0.0; });
    }
    setCompleted(false);
    if (hadTrim) invalidateTrack(id);
}

int AlbumProcessor::trackNumber(const AlbumTrack& track) const {
    const auto it =
        std::find_if(tracks_.begin(), tracks_.end(), [&track](const AlbumTrack& t) { return t.id == track.id; });
    return it == tracks_.end() ? 1 : static_cast<int>(it - tracks_.begin()) + 1;
}

void AlbumProcessor::invalidateTrack(const model::Uuid& id) {
    analysisCache_.erase(id);
    plannedRequests_.erase(id);
    setPreflightReady(false);
    const auto it = std::find_if(tracks_.begin(), tracks_.end(), [&id](const AlbumTrack& t) { return t.id == id; });
    if (it == tracks_.end()) return;
    const size_t index = static_cast<size_t>(it - tracks_.begin());
    modifyTracks([index](std::vector<AlbumTrack>& list) {
        AlbumTrack& track = list[index];
        track.status = AlbumTrack::Status::queued();
        track.proposedLUFS.reset();
        track.warnings.clear();
    });
}

void OwnedPartDeleter::operator()(AlbumProcessor* part) const { delete part; }

OwnedPart<AlbumProcessor> makeAlbumProcessor() { return OwnedPart<AlbumProcessor>(new AlbumProcessor); }

}  // namespace velmar::document
