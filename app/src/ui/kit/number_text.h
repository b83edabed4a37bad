#pragma once
// The views' number readouts. A format in printf's words ("%.1f dB", "%+.0f%%", "%d of %lld"),
// written as C printf writes it in the C locale: each "f" figure is the repository's one
// fixed-point text (text::fixed_text: the double's exact value rounded, exact ties to even, so 4.25
// at "%.1f" reads 4.2 and 12.5 at "%+.0f" reads +12), and no locale ever turns the point into a
// comma. Qt's own formatters (QString::number, QString::asprintf) take ties away from zero, so
// readouts go through here.
//
// Conversions: f, e, g, d, i, u, s and %%; flags -, +, space, 0; a width and a precision as digits or *;
// the length modifiers l and ll. Anything else is written as typed and takes no argument.
#include <QString>

namespace velmar::ui::kit {

QString printfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velmar::ui::kit
