#pragma once
// The arithmetic of the three-band saturator's panel and of the single-band Color module as plain
// values: the band map's logarithmic axis, region widths, grid and scale, its height, each
// region's flags, label card texts and live glow level, the drive drag's intent test, the crossover
// handles' readout and snap anchors, the selected-band controls' readouts, range hints, tooltips
// and mini meters, and the Color module's readouts, thresholds and Smart markers. Holds no
// widgets, so everything is tested on numbers.
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/documents/smart_recommendation_state.h"
#include "model/processing/analyzer_space.h"
#include "model/processing/saturator_band_settings.h"
#include "settings/smart_baseline.h"
#include "ui/kit/theme.h"

namespace velmar::ui::studio::color {

using BandSlot = model::SaturatorBandSettings::Slot;
inline constexpr std::array<BandSlot, 3> kBandSlots = {BandSlot::low, BandSlot::mid, BandSlot::high};
inline int bandIndex(BandSlot slot) { return static_cast<int>(slot); }

// The band colours, low, mid, high: the regions, handles, backdrop and controls all use them.
inline constexpr std::array<kit::Rgba, 3> kSaturatorBandColors = {{
    {0.98, 0.72, 0.28, 1.0},
    {0.92, 0.34, 0.62, 1.0},
    {0.40, 0.78, 1.00, 1.0},
}};

// "LOW", "MID", "HIGH".
QString bandSlotName(BandSlot slot);
// The band at the slot's index, or a clean default band of that slot when the list has none.
model::SaturatorBandSettings bandOrDefault(const std::vector<model::SaturatorBandSettings>& bands, BandSlot slot);

// ---- The band map ----

// x of a frequency on a map `width` wide: logarithmic 20 Hz…20 kHz; 0 at or below 20 Hz.
double bandMapX(double hz, double width);
// The frequency at x (clamped to the map); 20 Hz on a map without width.
double bandMapFrequency(double x, double width);

struct BandMapRegions {
    double x1 = 0.0, x2 = 0.0;          // the dividers
    std::array<double, 3> left{};       // each region's left edge, side by side from 0
    std::array<double, 3> width{};      // each at least 1 pt
};
BandMapRegions bandMapRegions(double lowHz, double highHz, double width);

inline constexpr std::array<double, 8> kBandMapGrid = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
inline constexpr std::array<double, 6> kBandMapScale = {50, 100, 500, 1000, 5000, 10000};
// "50", "500", "1k", "10k".
QString bandMapScaleLabel(double hz);
// The scale labels are centred this far above the map's bottom edge.
inline constexpr double BAND_MAP_SCALE_ABOVE_BOTTOM = 9.0;

// 188 pt scaled for the analyzer size, at least 140, at most max(140, 0.55 × viewport).
double bandMapHeight(model::AnalyzerSpace size, double viewport);

struct BandRegionLook {
    bool soloed = false;
    bool dimmed = false;
    bool dragging = false;
    bool active = false;   // selected or dragging
    double fill = 0.08;    // the drive column's share of the height
    bool veiled = false;   // dimmed and not selected
};
BandRegionLook bandRegionLook(const model::SaturatorBandSettings& band, BandSlot slot, std::optional<int> soloBand,
                              BandSlot selected, std::optional<BandSlot> draggingSlot);

// "Tube", "Transformer", "Warm", "Hot"; anything else "Tape".
QString characterLabel(const std::string& character);
// The label card: shown only on a region wider than 52 pt.
inline constexpr double BAND_CARD_MIN_WIDTH = 52.0;
bool bandCardVisible(double regionWidth);
// "bypassed" or the character's label.
QString bandCardCharacter(const model::SaturatorBandSettings& band);
// None while bypassed; "clean" below drive 0.005; else "45%", with " · 80% wet" below mix 0.995.
std::optional<QString> bandCardAmount(const model::SaturatorBandSettings& band);

// The glow level 0…1 of a band: 0 when dimmed, stopped or without a density value; else the
// density / 0.4. Nothing is drawn at or below 0.02.
double bandGlowLevel(bool dimmed, bool playing, const std::vector<float>& density, int index);
inline constexpr double BAND_GLOW_MIN = 0.02;

// A drag on a region becomes a drive drag once the pointer has moved 12 pt and its vertical
// travel is at least 12 pt and 1.25 × the horizontal travel.
inline constexpr double BAND_DRAG_START = 12.0;
struct BandDragStep {
    bool select = false;      // the region becomes the selected band
    bool checkpoint = false;  // one undo step before the first drive change
    bool startDrag = false;   // the drag is now this band's drive drag
    std::optional<double> drive;
};
BandDragStep bandDragStep(bool driveDragging, bool bypassed, double dx, double dy, double y, double height);
// The drive of a pointer height: 1 at the top edge, 0 at the bottom.
double bandDriveAt(double y, double height);

// ---- The crossover handles ----

// "200 Hz" below 1000 Hz, "3.00 kHz" from 1000 Hz.
QString crossoverReadout(double hz);
inline constexpr std::array<double, 6> kCrossoverAnchors = {100, 200, 500, 1000, 2000, 5000};
// The nearest anchor; on a tie the lower one.
double crossoverSnapAnchor(double hz);
// The handle takes the pointer this far to either side of its divider.
inline constexpr double CROSSOVER_HIT_HALF_WIDTH = 13.0;

// ---- The selected band's controls ----

// "below 200 Hz", "200 Hz to 3.00 kHz", "above 3.00 kHz".
QString bandRangeHint(BandSlot slot, double lowHz, double highHz);
// "OFF" below drive 0.005, else the whole percent.
QString bandDriveReadout(double drive);
// The whole percent, halves away from zero.
QString wholePercent(double value);
// "+0.0 dB", "-6.0 dB".
QString bandTrimReadout(double trimDB);
double bandTrimPosition(double trimDB);
double bandTrimFromPosition(double position);
// Drive > 0.001, mix > 0.001, not bypassed.
bool bandLive(const model::SaturatorBandSettings& band);
QString bandCharacterTip(const std::string& character);
QString bandDriveTip(BandSlot slot);
QString band2xTip(BandSlot slot);
QString bandBypassTip(BandSlot slot, bool bypassed);
QString bandCopyCharacterTip(const std::string& character);
// "Minimum · 2×", "Linear · Off".
QString multibandOptionsSummary(bool linearPhase, int oversample);
std::optional<QString> multibandOversampleTip(int factor);

struct MiniMeterBar {
    double x = 0.0, width = 0.0;
};
// Unipolar: from the leading edge, max(W × amount, 2) wide. Bipolar: max(W / 2 × |center|, 2)
// wide, from the middle rightwards for center ≥ 0, else ending at the middle.
MiniMeterBar miniMeterBar(double amount, bool bipolar, double center, double width);

// ---- The single-band Color module ----

// "OFF" below 0.01, else the whole percent.
QString colorDriveReadout(double drive);
// The stage produces colour: on, with drive ≥ 0.005 (Listen chip, meter, spectrum).
bool colorProducing(bool enabled, double drive);
// The factor Single Band shows: the stored one from 3 up, else 2.
int colorOversampleShown(int stored);
QString colorOversampleSummary(int stored);
QString colorCharacterTip(const std::string& character);
std::optional<QString> colorOversampleTip(int factor);
// COLOR: the quick control's Smart value clamped to 0…1 and square-rooted; MIX: the
// recommendation's mix unless Color is blocked or it is absent, not finite or outside 0…1.
std::optional<double> colorDriveSmartMarker(std::optional<double> smartRaw);
std::optional<double> colorMixSmartMarker(const std::optional<model::SmartRecommendationState>& recommendation,
                                          const settings::SmartSections& blocked);

struct ColorDensityReadout {
    QString text;
    bool accent = false;
    double level = 0.0;  // the heat trail, full at 40 %
    QString accessibleValue;
};
ColorDensityReadout colorDensityReadout(bool enabled, bool playing, double ratio);

// ---- The card ----

// The modules sit side by side only at a width tier other than compact, in Single Band.
bool colorModulesSideBySide(kit::Theme::Layout::WidthTier tier, bool multiband);

}  // namespace velmar::ui::studio::color
