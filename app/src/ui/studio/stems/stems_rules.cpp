#include "ui/studio/stems/stems_rules.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "ui/kit/number_text.h"

namespace velmar::ui::studio::stems {

using main::StemEditorTab;

bool hasAdjustedStemTrims(const std::vector<model::Stem>& stems) {
    return std::any_of(stems.begin(), stems.end(),
                       [](const model::Stem& stem) { return std::abs(stem.gainDB) > TRIM_ADJUSTED_DB; });
}

QString stemsTitle(int count) {
    return QStringLiteral("%1 stems  \u00b7  summed, then mastered as one").arg(count);
}

const std::vector<QString>& stemsHelpLines() {
    static const std::vector<QString> lines = {
        QStringLiteral("%1 to %2 stems are summed and then mastered as one piece of audio. Everything downstream "
                       "(analysis, the meters, the master itself) sees the sum.")
            .arg(MIN_STEMS)
            .arg(MAX_STEMS),
        QStringLiteral("The trim is a mastering move: it fixes a balance the mix got slightly wrong, in the fractions "
                       "of a dB that matter at this stage. If a stem needs several dB, that is a mix decision and "
                       "belongs back in the session it came from."),
        QStringLiteral("There is deliberately no pan, no sends and no automation here. Velmar masters; it does not mix."),
        QStringLiteral("Trims, per-stem EQ and per-stem compression are heard live as you move them, and are applied "
                       "identically in the exported master."),
        QStringLiteral("The footer names the stem that dominates each band of the sum, when there is a clear owner. "
                       "Shared bands are left blank. Names are the ones you gave the stems."),
        QStringLiteral("M and S mute and solo a stem in the monitor only. Several stems can be soloed at once to hear "
                       "them together. Neither ever reaches the sum or the exported master."),
        QStringLiteral("Add stems from here, or use a row's \u22ef menu to replace its audio or remove it. "
                       "Double-click a name to rename it. All of it undoes with Ctrl+Z."),
        QStringLiteral("Warnings below the list can be dismissed individually or all at once. They stay dismissed "
                       "through a re-sum, and only come back if something genuinely different is raised."),
        QStringLiteral("If stems are added, removed, repaired, or trimmed after Smart Analysis, a quiet Recheck "
                       "analysis control appears next to Add stems. It never pushes the stem list or EQ editor "
                       "around."),
    };
    return lines;
}

bool addStemEnabled(int count) { return count >= 1 && count < MAX_STEMS; }

QString addStemTooltip(const std::optional<std::string>& blockedReason) {
    if (blockedReason) return QString::fromStdString(*blockedReason);
    return QStringLiteral("Add more stems to this session, up to %1.").arg(MAX_STEMS);
}

MonitorPillLook monitorPillLook(bool anySoloed, int monitored, int count) {
    const QString counts = QStringLiteral("%1/%2").arg(monitored).arg(count);
    if (anySoloed) return {QStringLiteral("Soloing ") + counts, QStringLiteral("headphones"), QStringLiteral("soloing")};
    return {QStringLiteral("Monitoring ") + counts, QStringLiteral("speaker.slash.fill"), QStringLiteral("muting")};
}

QString bandLabel(const std::string& band) {
    if (band == "sub") return QStringLiteral("sub");
    if (band == "low") return QStringLiteral("low end");
    if (band == "low_mid") return QStringLiteral("low mids");
    if (band == "mid") return QStringLiteral("mids");
    if (band == "high_mid") return QStringLiteral("upper mids");
    if (band == "presence") return QStringLiteral("presence");
    return QStringLiteral("air");
}

std::vector<DominantBand> dominantBands(const model::StemReport& report) {
    std::vector<DominantBand> bands;
    if (!report.bandContributions) return bands;
    for (const auto& contribution : *report.bandContributions) {
        if (contribution.stems.empty()) continue;
        const auto& top = contribution.stems.front();
        // A NaN share owns nothing.
        if (!(top.share >= DOMINANT_SHARE)) continue;
        bands.push_back({bandLabel(contribution.band), QString::fromStdString(top.name), top.share});
    }
    return bands;
}

QString sampleRateText(int hz) { return QStringLiteral("%1 kHz").arg(hz / 1000); }

QString timecode(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
    const auto whole = static_cast<long long>(std::round(seconds));
    return kit::printfText("%lld:%02lld", whole / 60, whole % 60);
}

QString summedPeakText(double db) { return kit::printfText("%.1f dBFS", db); }

QString bandShareText(double share) {
    if (!std::isfinite(share)) return QStringLiteral("\u2014");
    return QStringLiteral("%1% of band").arg(static_cast<long long>(std::round(share)));
}

QString bandTileTooltip(const DominantBand& band) {
    return band.name + QStringLiteral(" is the loudest stem in the ") + band.label.toLower() +
           QStringLiteral(" of the sum. Useful when that band is fighting the master.");
}

QString warningsHeader(int count) { return QStringLiteral("%1 things to check").arg(count); }

QString trimReadout(double gainDB) { return kit::printfText("%+.1f dB", gainDB); }

double quantisedTrim(double gainDB) { return std::round(gainDB * 10.0) / 10.0; }

int processingCount(const model::Stem& stem) {
    int count = static_cast<int>(stem.activeEQ().size());
    if (stem.compression > 0.01) ++count;
    if (stem.bakedRepair) ++count;
    return count;
}

QString secondLine(const model::Stem& stem, const std::optional<double>& reportPeak) {
    if (reportPeak) return kit::printfText("peak %.1f dBFS", *reportPeak);
    return QFileInfo(stem.url.path()).fileName();
}

QString processingTooltip(const model::Stem& stem, bool expanded) {
    const QString name = QString::fromStdString(stem.name);
    if (expanded) return QStringLiteral("Hide ") + name + QStringLiteral("'s processing controls.");
    if (stem.hasProcessing()) return QStringLiteral("Show ") + name + QStringLiteral("'s EQ, compression and repair.");
    return QStringLiteral("Open EQ, compression and repair for ") + name + QStringLiteral(" alone.");
}

QString menuTooltip(const QString& name, int count) {
    if (count > MIN_STEMS) return QStringLiteral("Rename, replace or remove ") + name + QStringLiteral(".");
    return QStringLiteral("Rename or replace ") + name +
           QStringLiteral(". A session needs at least %1 stems, so this one cannot be removed.").arg(MIN_STEMS);
}

bool removeEnabled(int count) { return count > MIN_STEMS; }

QString levelMeterTooltip(const model::Stem& stem) {
    const QString name = QString::fromStdString(stem.name);
    const QString tail = QStringLiteral("Amber past \u22123 dBFS, red past \u22120.5. Muted and un-soloed stems read silent.");
    if (stem.compression > 0.01)
        return name + QStringLiteral("'s live level, after its trim, EQ and compressor: what it actually contributes "
                                     "to the sum. ") +
               tail;
    return name + QStringLiteral("'s live level, after its trim and EQ: what it actually contributes to the sum. ") + tail;
}

double meterFraction(double levelDB) {
    if (!std::isfinite(levelDB)) return 0.0;
    return std::clamp((levelDB - METER_FLOOR_DB) / -METER_FLOOR_DB, 0.0, 1.0);
}

MeterTone meterTone(double levelDB) {
    if (levelDB > METER_DANGER_DB) return MeterTone::danger;
    if (levelDB > METER_WARN_DB) return MeterTone::warn;
    return MeterTone::safe;
}

double meterFillWidth(double levelDB, double width) {
    const double f = meterFraction(levelDB);
    if (f <= 0.0) return 0.0;
    return std::max(f * width, METER_MIN_FILL);
}

QString addPanelMessage(int count) {
    const int room = std::max(MAX_STEMS - count, 0);
    return QStringLiteral("Add up to %1 more %2 to this session")
        .arg(room)
        .arg(count == MAX_STEMS - 1 ? QStringLiteral("stem") : QStringLiteral("stems"));
}

QString replacePanelMessage(const std::optional<QString>& name) {
    return QStringLiteral("Choose the audio to use for ") + name.value_or(QStringLiteral("this stem"));
}

const std::vector<StemEditorTab>& stemEditorTabs() {
    static const std::vector<StemEditorTab> tabs = {StemEditorTab::eq, StemEditorTab::compression,
                                                    StemEditorTab::resonance, StemEditorTab::saturation,
                                                    StemEditorTab::repair};
    return tabs;
}

QString stemEditorTabLabel(StemEditorTab tab) {
    switch (tab) {
    case StemEditorTab::eq: return QStringLiteral("EQ");
    case StemEditorTab::compression: return QStringLiteral("Compression");
    case StemEditorTab::resonance: return QStringLiteral("Resonance");
    case StemEditorTab::saturation: return QStringLiteral("Saturation");
    case StemEditorTab::repair: return QStringLiteral("Repair");
    }
    return {};
}

QString stemEditorTabSymbol(StemEditorTab tab) {
    switch (tab) {
    case StemEditorTab::eq: return QStringLiteral("slider.horizontal.3");
    case StemEditorTab::compression: return QStringLiteral("waveform.path.ecg");
    case StemEditorTab::resonance: return QStringLiteral("waveform.badge.minus");
    case StemEditorTab::saturation: return QStringLiteral("flame");
    case StemEditorTab::repair: return QStringLiteral("bandage.fill");
    }
    return {};
}

QString stemEditorTabTooltip(StemEditorTab tab, const QString& name) {
    switch (tab) {
    case StemEditorTab::eq: return QStringLiteral("Corrective EQ for ") + name + QStringLiteral(".");
    case StemEditorTab::compression: return QStringLiteral("Compression for ") + name + QStringLiteral(" alone.");
    case StemEditorTab::resonance: return QStringLiteral("Tame ringing bands in ") + name + QStringLiteral(", heard live.");
    case StemEditorTab::saturation:
        return QStringLiteral("Harmonic colour for ") + name + QStringLiteral(" alone, after its compressor.");
    case StemEditorTab::repair:
        return QStringLiteral("Remove clicks, hum, clipping or hiss from ") + name + QStringLiteral(".");
    }
    return {};
}

std::optional<StemEditorTab> stemEditorTabFromLabel(const QString& label) {
    for (const StemEditorTab tab : stemEditorTabs())
        if (stemEditorTabLabel(tab) == label) return tab;
    return std::nullopt;
}

}  // namespace velmar::ui::studio::stems
