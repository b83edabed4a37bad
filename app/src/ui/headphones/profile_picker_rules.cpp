#include "ui/headphones/profile_picker_rules.h"

#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace velmar::ui::headphones {

bool passesFormFactor(const HeadphoneProfile& profile, std::optional<FormFactor> formFactor) {
    return !formFactor || profile.formFactor == *formFactor;
}

std::vector<HeadphoneProfile> pickerResults(const std::vector<HeadphoneProfile>& imports,
                                            const std::vector<HeadphoneProfile>& catalogue, const QString& query,
                                            std::optional<FormFactor> formFactor) {
    std::vector<HeadphoneProfile> results;
    // The user's locale decides what "the same letter" means for the imports' names.
    const QLocale locale;
    const QString folded = locale.toLower(query);
    for (const HeadphoneProfile& profile : imports) {
        if (!passesFormFactor(profile, formFactor)) continue;
        if (query.isEmpty() || locale.toLower(QString::fromStdString(profile.name)).contains(folded))
            results.push_back(profile);
    }
    const std::string text = query.toStdString();
    for (HeadphoneProfile& profile :
         velmar::headphones::searchHeadphoneProfiles(catalogue, text, formFactor, PICKER_SEARCH_LIMIT))
        results.push_back(std::move(profile));
    return results;
}

std::vector<HeadphoneProfile> pickerRecents(const std::vector<HeadphoneProfile>& recents,
                                            std::optional<FormFactor> formFactor) {
    std::vector<HeadphoneProfile> kept;
    for (const HeadphoneProfile& profile : recents)
        if (passesFormFactor(profile, formFactor)) kept.push_back(profile);
    return kept;
}

std::string profileBrand(const std::string& name) {
    const std::size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos) return name;
    const std::size_t end = name.find(' ', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<PickerSection> pickerSections(const std::vector<HeadphoneProfile>& results) {
    std::vector<PickerSection> sections;
    for (const HeadphoneProfile& profile : results) {
        const std::string brand = profileBrand(profile.name);
        auto found = std::find_if(sections.begin(), sections.end(),
                                  [&brand](const PickerSection& section) { return section.brand == brand; });
        if (found == sections.end()) {
            sections.push_back(PickerSection{brand, {}});
            found = sections.end() - 1;
        }
        found->items.push_back(profile);
    }
    for (PickerSection& section : sections) {
        std::stable_sort(section.items.begin(), section.items.end(),
                         [](const HeadphoneProfile& a, const HeadphoneProfile& b) { return a.name < b.name; });
    }
    const auto lowered = [](const std::string& text) { return QString::fromStdString(text).toLower(); };
    std::stable_sort(sections.begin(), sections.end(), [&lowered](const PickerSection& a, const PickerSection& b) {
        return lowered(a.brand) < lowered(b.brand);
    });
    return sections;
}

QString profileCountText(std::size_t count) {
    // An empty catalogue is a program without its catalogue file: said, not shown as a count.
    if (count == 0) return QStringLiteral("Catalogue not installed");
    return QString::number(count) + QStringLiteral(" profiles");
}

QString emptyResultText(const QString& query) {
    return QStringLiteral("Nothing matches \u201C") + query + QStringLiteral("\u201D");
}

QString safePreampText(double dB) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", dB);
    return QString::fromLatin1(text);
}

QString rowAccessibleName(const HeadphoneProfile& profile) {
    return QString::fromStdString(profile.name) + QStringLiteral(", measured by ") +
           QString::fromStdString(profile.measurementSource);
}

QString rowDetailText(const HeadphoneProfile& profile) {
    return QString::fromStdString(profile.measurementSource) + QStringLiteral(" \u00B7 ") +
           QString::fromStdString(profile.measurementRig);
}

QString starTip(bool isDefault) {
    return QString::fromUtf8(isDefault ? STAR_DEFAULT_TIP : STAR_MAKE_DEFAULT_TIP);
}

QString starAccessibleName(const HeadphoneProfile& profile, bool isDefault) {
    const QString name = QString::fromStdString(profile.name);
    return isDefault ? QStringLiteral("Remove ") + name + QStringLiteral(" as default")
                     : QStringLiteral("Set ") + name + QStringLiteral(" as default");
}

}  // namespace velmar::ui::headphones
