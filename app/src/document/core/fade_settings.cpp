// Fade and trim controls: the fade writes of the control model, with the shared write rules.
#include "document/core/app_model.h"

namespace velmar::document {

void AppModel::setFadeLength(settings::FadeEnd end, double seconds) { settings::writeFadeLength(store_, end, seconds); }

void AppModel::setFadeShape(settings::FadeEnd end, double shape) { settings::writeFadeShape(store_, end, shape); }

}  // namespace velmar::document
