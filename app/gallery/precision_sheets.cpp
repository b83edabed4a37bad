#include "precision_sheets.h"

#include <QDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "ui/kit/env_scope.h"
#include "ui/studio/stereo/stereo_detail_panel.h"
#include "ui/studio/temporal_panel.h"

namespace velmar::gallery {

namespace {

class TemporalSheetCell final : public QWidget {
public:
    explicit TemporalSheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        const bool compact = state.startsWith(QStringLiteral("compact"));
        ui::kit::EnvScope::set(this, ui::kit::EnvKey::velmarWidthTier,
                               static_cast<int>(compact ? ui::kit::Theme::Layout::WidthTier::compact
                                                        : ui::kit::Theme::Layout::WidthTier::standard));
        model::TemporalSettings s;
        if (state.endsWith(QStringLiteral("shaped"))) {
            s.enabled = true;
            s.sensitivity = 0.73;
            s.transient = {1.5, 2.0, 0.25, 1.2};
            s.sustain = {-1.0, -0.5, 0.004, 0.8};
        }
        column->addWidget(new ui::studio::TemporalPanel(s, [] {}, [] {}, this));
        column->addStretch(1);
    }
};

class StereoDetailSheetCell final : public QWidget {
public:
    explicit StereoDetailSheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        model::StereoDetailSettings s;
        if (state == QStringLiteral("both on")) {
            s.recoverEnabled = true;
            s.recover = 0.35;
            s.stereoizeEnabled = true;
            s.stereoize = 0.1;
        }
        column->addWidget(new ui::studio::stereo::StereoDetailPanel(s, [] {}, this));
        column->addStretch(1);
    }
};

std::vector<WidgetSheet> precision_sheets_list() {
    return {{QStringLiteral("studio-temporal-panel.png"), QStringLiteral("Transient / Sustain panel"),
             {QStringLiteral("standard"), QStringLiteral("standard, shaped"), QStringLiteral("compact, shaped")},
             QSize(980, 430), [](const QString& state) { return std::make_unique<TemporalSheetCell>(state); }},
            {QStringLiteral("stereo-detail-panel.png"), QStringLiteral("Stereo detail panel"),
             {QStringLiteral("off"), QStringLiteral("both on")}, QSize(860, 200),
             [](const QString& state) { return std::make_unique<StereoDetailSheetCell>(state); }}};
}

}  // namespace

int precisionSheetCount() { return static_cast<int>(precision_sheets_list().size()); }

QStringList writePrecisionSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : precision_sheets_list())
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
