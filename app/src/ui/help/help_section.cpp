#include "ui/help/help_section.h"

namespace velmar::ui::help {

namespace {

constexpr std::array<HelpSectionInfo, 7> helpSectionTable{{
    {"start", "Start", "sparkles", "QUICK START", "A simple workflow for getting from raw track to finished master."},
    {"controls", "Controls", "slider.horizontal.3", "MASTERING TOOLS",
     "What each main section does and when to reach for it."},
    {"stems", "Stems", "square.stack.3d.up", "STEM MASTERING", "Master from submixes, and fix each source on its own."},
    {"restore", "Restore", "bandage", "RESTORATION", "Fix clicks, hum, clipping, and noise before mastering."},
    {"compare", "Compare", "arrow.triangle.2.circlepath", "DECISION MAKING",
     "How to make decisions without loudness or reference bias."},
    {"export", "Export", "square.and.arrow.up", "FINAL DELIVERY",
     "Delivery formats, sample rate, metadata, and batch mastering."},
    {"shortcuts", "Shortcuts", "keyboard", "FAST CONTROL", "Fast controls and gestures while working."},
}};

}  // namespace

const HelpSectionInfo& helpSectionInfo(HelpSection section) { return helpSectionTable[size_t(section)]; }

std::optional<HelpSection> helpSectionFromRaw(std::string_view raw) {
    for (HelpSection section : allHelpSections) {
        if (helpSectionInfo(section).rawValue == raw) return section;
    }
    return std::nullopt;
}

}  // namespace velmar::ui::help
