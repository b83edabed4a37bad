// Fade and trim controls: the fade writes of the control model, with the shared write rules.
#include "document/app_model.h"

namespace velmar::document {

void ModelCore::setFadeLength(settings::FadeEnd end, double seconds) { settings::writeFadeLength(store_, end, seconds); }

void ModelCore::setFadeShape(settings::FadeEnd end, double shape) { settings::writeFadeShape(store_, end, shape); }

}  // namespace velmar::document
