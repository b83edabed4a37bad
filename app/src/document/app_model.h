#pragma once
// The one model of the application: the open document's state and every setting, on the main
// thread, observed by all views; the views receive it and never own it. Views, the shell and tests
// call it under the names the behaviour is known by; each member belongs to one part below, and
// each part's header, in its job's folder, says what its members promise:
//
//   ModelCore   document/core/model_core.h        what every job shares: services, store, player,
//                                                 passage match, running work, the observable
//                                                 document state, the tracking loops, the
//                                                 settings side (undo, live settings, fades)
//   SongJob     document/song/song_job.h          import and load, the reference, rendering the master
//   SessionJob  document/session/session_job.h    custom presets, session save and open, versions,
//                                                 audition passages, listening notes
//   ExportJob   document/export/export_job.h      the export road, all formats, processed stems,
//                                                 the codec preview
//   RepairJob   document/repair/repair_job.h      source repair, its history, zoom and fixed cuts
//   StemsJob    document/stems/stems_job.h        stem sessions and the stem repair preview
//   SmartJob    document/smart/smart_job.h        Smart Analysis, presets, the Smart baseline, the
//                                                 advisor, the analysis assists, the Smart check
//   ReviewJob   document/review/review_job.h      the full-song review
//   GuidedJob   document/guided/guided_job.h      the Guided fine tune and the release checks
//   AlbumJob    document/album/album_job.h        the album plan: loudness, warnings, anchor,
//                                                 per-song Smart requests, cohesion, profile
//
// The album queue (document/album/), crash recovery (document/recovery/) and the full-song review
// controller are objects the model owns (document/core/owned_parts.h). A new job adds a folder,
// its class and one line to the list of bases here.
#include <QObject>

#include "document/album/album_job.h"
#include "document/core/model_core.h"
#include "document/export/export_job.h"
#include "document/guided/guided_job.h"
#include "document/repair/repair_job.h"
#include "document/review/review_job.h"
#include "document/session/session_job.h"
#include "document/smart/smart_job.h"
#include "document/song/song_job.h"
#include "document/stems/stems_job.h"

namespace velmar::document {

class AppModel : public QObject,
                 public virtual ModelCore,
                 public SongJob,
                 public SessionJob,
                 public ExportJob,
                 public RepairJob,
                 public StemsJob,
                 public SmartJob,
                 public ReviewJob,
                 public GuidedJob,
                 public AlbumJob {
    Q_OBJECT
public:
    explicit AppModel(AppModelServices services, QObject* parent = nullptr);
    // Releases what the model holds; cancels no work (queued loop work finds the model gone).
    ~AppModel() override;

    // The observable document state under the façade's own name as well, so that a member
    // pointer such as `&AppModel::status` names the model (the shared part is a virtual base).
#define VELMAR_FACADE_ACCESS(Type, name, Name, start)                                     \
    Type name() const { return ModelCore::name(); }                                       \
    void set##Name(const Type& value) { ModelCore::set##Name(value); }                    \
    template <class Edit>                                                                 \
    void modify##Name(Edit&& edit) {                                                      \
        ModelCore::modify##Name(std::forward<Edit>(edit));                                \
    }
    VELMAR_DOCUMENT_FIELDS(VELMAR_FACADE_ACCESS)
#undef VELMAR_FACADE_ACCESS
    // The Smart levers of the same names, beside the plain setters.
    using SmartJob::setSmartAnalysisPermissions;
    using SmartJob::setSmartGenreGuidance;
    using SmartJob::setSmartIntent;

    // A notch of the fixed cuts and a stem's resonance processing are heard by the same name.
    using RepairJob::toggleResonanceListen;
    using StemsJob::toggleResonanceListen;
    // The recipe of a source repair for a tool and that of a stem's repair.
    using RepairJob::repairParams;
    using StemsJob::repairParams;

Q_SIGNALS:
    void documentChanged(velmar::document::DocProp prop);
    // The session counter moved on: a session's work was cancelled or a stem session began
    // (the main window closes the session's tool windows).
    void sessionGenerationChanged();
    // A Studio section's A/B pair was made, switched, copied or all pairs were emptied.
    void studioComparisonsChanged();

protected:
    void emitDocumentChanged(DocProp prop) override { Q_EMIT documentChanged(prop); }
};

}  // namespace velmar::document
