#include "model/reports/suggestion.h"

#include <QString>

namespace velmar::model {

SmartIntent smartIntentFrom(const std::optional<std::string>& text) {
    const QString word = QString::fromStdString(text.value_or(std::string())).toLower();
    if (word == u"transparent" || word == u"dynamic" || word == u"preserve" || word == u"natural") {
        return SmartIntent::transparent;
    }
    if (word == u"competitive" || word == u"loud" || word == u"dense" || word == u"club") {
        return SmartIntent::competitive;
    }
    return SmartIntent::balanced;
}

VELMAR_RECORD_INSTANTIATE(AnalysisObservation)
VELMAR_RECORD_INSTANTIATE(Suggestion)
VELMAR_RECORD_INSTANTIATE(SmartAnalysisPermissions)

}  // namespace velmar::model
