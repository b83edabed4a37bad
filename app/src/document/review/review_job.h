#pragma once
// The full-song review as the model drives it.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include "document/core/model_core.h"

namespace velmar::document {

class ReviewJob : public virtual ModelCore {
public:
    // The reviewed master's report from a finished review that still describes the song.
    std::optional<model::MasterReport> currentFullSongReviewReport() const;
    std::optional<std::string> fullSongReviewIdentity() const override;
    // The full-song review as the Smart check drives it (review/full_song_review_model.cpp).
    bool fullSongReviewWorking() const override;
    void startFullSongReview() override;
    void cancelFullSongReview() override;
protected:
    // The review the façade makes once every part exists (it hears the codec audition's devices).
    OwnedPart<FullSongReviewController> makeFullSongReview();
};

}  // namespace velmar::document
