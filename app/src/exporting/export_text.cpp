#include "exporting/export_text.h"

#include <QString>

namespace velmar::exporting {

std::string trimmedTag(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

}  // namespace velmar::exporting
