// The codecs of the document records whose headers have no source file of their own.
#include "model/documents/custom_preset_settings.h"
#include "model/documents/listening_note.h"
#include "model/documents/mastering_state.h"
#include "model/documents/session_document.h"

namespace velmar::model {

VELMAR_RECORD_INSTANTIATE(CustomPresetSettings)
VELMAR_RECORD_INSTANTIATE(ListeningNote)
VELMAR_RECORD_INSTANTIATE(MasteringState)
VELMAR_RECORD_INSTANTIATE(MasterSnapshot)
VELMAR_RECORD_INSTANTIATE(SavedStem)
VELMAR_RECORD_INSTANTIATE(SavedMasterVersion)
VELMAR_RECORD_INSTANTIATE(VelmarSession)

}  // namespace velmar::model
