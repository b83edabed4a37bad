#include "exporting/codec_pcm.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <new>
#include <vector>

#include "bridge/audio_decode.h"
#include "exporting/export_error.h"

namespace velmar::exporting {
namespace {

struct CodecPcmFile {
    SNDFILE* file = nullptr;
    ~CodecPcmFile() {
        if (file != nullptr) sf_close(file);
    }
};

// The container of a float copy by its name's extension; 0 for one we do not write.
int codecPcmContainer(const std::string& target) {
    std::string extension = std::filesystem::path(target).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".wav") return SF_FORMAT_WAV;
    if (extension == ".aif" || extension == ".aiff") return SF_FORMAT_AIFF;
    if (extension == ".caf") return SF_FORMAT_CAF;
    return 0;
}

void writeCodecPCMBlocks(const std::string& source, const std::string& target, float gainDB,
                         const std::stop_token& stop, bool& created) {
    SF_INFO sourceInfo{};
    CodecPcmFile input{sf_open(source.c_str(), SFM_READ, &sourceInfo)};
    if (input.file == nullptr || sourceInfo.channels < 1) {
        throw ExportError(CORRECTED_COPY_SOURCE_UNREADABLE_CODE, CORRECTED_COPY_SOURCE_UNREADABLE);
    }
    const int container = codecPcmContainer(target);
    if (container == 0) throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
    std::vector<float> block = codecPCMBlock(sourceInfo.channels);
    SF_INFO targetInfo = codecPCMCopyInfo(sourceInfo, container);
    CodecPcmFile output{sf_open(target.c_str(), SFM_WRITE, &targetInfo)};
    if (output.file == nullptr) throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
    created = true;
    copyCodecPCMBlocks(input.file, sourceInfo, output.file, block, gainDB, stop);
    // The header is completed on close; a failure there leaves an unreadable copy.
    SNDFILE* finished = output.file;
    output.file = nullptr;
    if (sf_close(finished) != 0) throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
}

}  // namespace

std::vector<float> codecPCMBlock(int channels) {
    try {
        return std::vector<float>(static_cast<std::size_t>(CODEC_PCM_BLOCK_FRAMES) * static_cast<std::size_t>(channels));
    } catch (const std::bad_alloc&) {
        throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
    }
}

SF_INFO codecPCMCopyInfo(const SF_INFO& source, int container) {
    SF_INFO copy{};
    copy.samplerate = source.samplerate;
    copy.channels = source.channels;
    copy.format = container | SF_FORMAT_PCM_24;
    return copy;
}

void copyCodecPCMBlocks(SNDFILE* input, const SF_INFO& sourceInfo, SNDFILE* output, std::vector<float>& block,
                        float gainDB, const std::stop_token& stop) {
    // Never wraps around: a value past full scale is held there (the loop only lowers the gain).
    sf_command(output, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const float gain = static_cast<float>(std::pow(10.0, static_cast<double>(gainDB) / 20.0));
    sf_count_t remaining = sourceInfo.frames;
    while (remaining > 0) {
        if (stop.stop_requested()) throw bridge::OperationCancelled();
        const sf_count_t wanted = std::min<sf_count_t>(remaining, CODEC_PCM_BLOCK_FRAMES);
        const sf_count_t got = sf_readf_float(input, block.data(), wanted);
        if (got <= 0) throw ExportError(CORRECTED_COPY_SOURCE_UNREADABLE_CODE, CORRECTED_COPY_SOURCE_UNREADABLE);
        const std::size_t count = static_cast<std::size_t>(got) * static_cast<std::size_t>(sourceInfo.channels);
        for (std::size_t i = 0; i < count; ++i) {
            block[i] *= gain;
            if (!std::isfinite(block[i])) {
                throw ExportError(CORRECTED_COPY_INVALID_SAMPLE_CODE, CORRECTED_COPY_INVALID_SAMPLE);
            }
        }
        if (sf_writef_float(output, block.data(), got) != got) {
            throw ExportError(CORRECTED_COPY_UNPREPARED_CODE, CORRECTED_COPY_UNPREPARED);
        }
        remaining -= got;
    }
}

void writeCodecPCM(const std::string& source, const std::string& target, float gainDB, std::stop_token stop) {
    bool created = false;
    try {
        writeCodecPCMBlocks(source, target, gainDB, stop, created);
    } catch (...) {
        if (created) ::unlink(target.c_str());
        throw;
    }
}

}  // namespace velmar::exporting
