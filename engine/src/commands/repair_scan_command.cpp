#include "commands/repair_scan_command.h"

#include "commands/restore_input.h"
#include "restore/repair_scan.h"

namespace velmar::master {

text::Json repair_scan_document(const AudioBuffer& audio, int rate) {
    const restore::ScanReport report = restore::scan(audio, rate);
    text::Json events = text::Json::array();
    for (const restore::ScanEvent& event : report.events) {
        text::Json entry = text::Json::object();
        entry["tool"] = event.tool;
        entry["start"] = event.start;
        entry["end"] = event.end;
        entry["confidence"] = event.confidence;
        entry["detail"] = event.detail;
        entry["amount"] = event.amount;
        events.push_back(std::move(entry));
    }
    text::Json document = text::Json::object();
    document["events"] = std::move(events);
    document["duration"] = report.duration;
    document["capped"] = report.capped;
    return document;
}

text::Json run_repair_scan(const text::Json& record) {
    const io::LoadedAudio loaded = load_restore_input(input_path(record));
    return repair_scan_document(loaded.audio, loaded.sample_rate);
}

}  // namespace velmar::master
