#pragma once
// The objects the model owns whose classes belong to a job folder (the album queue, the full-song
// review, the Smart check, the stem session's bookkeeping). The façade names them here without
// including their folders; each job's own source file makes and destroys its object.
#include <memory>

class QSettings;

namespace velmar::document {

class AlbumProcessor;
class FullSongReviewController;
class SmartVerificationController;
struct StemSessionWork;

struct OwnedPartDeleter {
    void operator()(AlbumProcessor* part) const;              // album/album_processor.cpp
    void operator()(FullSongReviewController* part) const;    // review/full_song_review.cpp
    void operator()(SmartVerificationController* part) const;  // smart/smart_verification.cpp
    void operator()(StemSessionWork* part) const;              // stems/stem_session.cpp
};

template <class Part>
using OwnedPart = std::unique_ptr<Part, OwnedPartDeleter>;

// A default-built album queue.
OwnedPart<AlbumProcessor> makeAlbumProcessor();
// The Smart check, reading and writing its choices in `preferences`.
OwnedPart<SmartVerificationController> makeSmartVerification(QSettings& preferences);
// Nothing seen, installed or summed yet.
OwnedPart<StemSessionWork> makeStemSessionWork();

}  // namespace velmar::document
