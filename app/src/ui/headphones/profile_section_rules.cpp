#include "ui/headphones/profile_section_rules.h"

#include "ui/kit/number_text.h"

namespace velmar::ui::headphones {

QString formFactorLabel(FormFactor formFactor) {
    switch (formFactor) {
        case FormFactor::overEar: return QStringLiteral("Over-ear");
        case FormFactor::inEar: return QStringLiteral("In-ear");
        case FormFactor::earbud: return QStringLiteral("Earbud");
    }
    return QStringLiteral("Over-ear");
}

QString profileSymbol(const HeadphoneProfile& profile) {
    return profile.source == velmar::headphones::ProfileSource::autoEq ? QStringLiteral("checkmark.seal.fill")
                                                                       : QStringLiteral("slider.horizontal.3");
}

QString profileDetailText(const HeadphoneProfile& profile) {
    if (profile.source != velmar::headphones::ProfileSource::autoEq) return QString::fromLatin1(GENERIC_PROFILE_DETAIL);
    return formFactorLabel(profile.formFactor) + QString::fromUtf8(" \u00b7 ") +
           QString::fromStdString(profile.measurementSource) + QString::fromUtf8(" \u00b7 ") +
           kit::printfText("preamp %+.1f dB", profile.safePreampDB());
}

bool showsClearProfile(const HeadphoneProfile& profile) { return profile.id != HeadphoneProfile::none().id; }

}  // namespace velmar::ui::headphones
