#include "io/sound_file_reader.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "core/engine_error.h"
#include "io/input_checks.h"
#include "io/os_error.h"

namespace velmar::io {

namespace {

EngineError sound_file_reader_libsndfile_error(const char* action, const std::string& path, const char* text) {
    return EngineError("LibsndfileError", std::string("Error ") + action + " " + quoted(path) + ": " +
                                              one_line(text != nullptr ? text : ""));
}

struct SubtypeName {
    int format;
    const char* name;
};

// libsndfile's own names of its sample formats.
constexpr SubtypeName SUBTYPE_NAMES[] = {
    {SF_FORMAT_PCM_S8, "PCM_S8"},         {SF_FORMAT_PCM_16, "PCM_16"},
    {SF_FORMAT_PCM_24, "PCM_24"},         {SF_FORMAT_PCM_32, "PCM_32"},
    {SF_FORMAT_PCM_U8, "PCM_U8"},         {SF_FORMAT_FLOAT, "FLOAT"},
    {SF_FORMAT_DOUBLE, "DOUBLE"},         {SF_FORMAT_ULAW, "ULAW"},
    {SF_FORMAT_ALAW, "ALAW"},             {SF_FORMAT_IMA_ADPCM, "IMA_ADPCM"},
    {SF_FORMAT_MS_ADPCM, "MS_ADPCM"},     {SF_FORMAT_GSM610, "GSM610"},
    {SF_FORMAT_VOX_ADPCM, "VOX_ADPCM"},   {SF_FORMAT_NMS_ADPCM_16, "NMS_ADPCM_16"},
    {SF_FORMAT_NMS_ADPCM_24, "NMS_ADPCM_24"}, {SF_FORMAT_NMS_ADPCM_32, "NMS_ADPCM_32"},
    {SF_FORMAT_G721_32, "G721_32"},       {SF_FORMAT_G723_24, "G723_24"},
    {SF_FORMAT_G723_40, "G723_40"},       {SF_FORMAT_DWVW_12, "DWVW_12"},
    {SF_FORMAT_DWVW_16, "DWVW_16"},       {SF_FORMAT_DWVW_24, "DWVW_24"},
    {SF_FORMAT_DWVW_N, "DWVW_N"},         {SF_FORMAT_DPCM_8, "DPCM_8"},
    {SF_FORMAT_DPCM_16, "DPCM_16"},       {SF_FORMAT_VORBIS, "VORBIS"},
    {SF_FORMAT_OPUS, "OPUS"},             {SF_FORMAT_ALAC_16, "ALAC_16"},
    {SF_FORMAT_ALAC_20, "ALAC_20"},       {SF_FORMAT_ALAC_24, "ALAC_24"},
    {SF_FORMAT_ALAC_32, "ALAC_32"},       {SF_FORMAT_MPEG_LAYER_I, "MPEG_LAYER_I"},
    {SF_FORMAT_MPEG_LAYER_II, "MPEG_LAYER_II"}, {SF_FORMAT_MPEG_LAYER_III, "MPEG_LAYER_III"},
};

}  // namespace

struct SoundFileReader::Handle {
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file != nullptr) sf_close(file);
    }
};

SoundFileReader::SoundFileReader(const std::string& path) : handle_(std::make_unique<Handle>()), path_(path) {
    check_path_text(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw os_error(EISDIR, path);
    SF_INFO sf_info{};
    handle_->file = sf_open(path.c_str(), SFM_READ, &sf_info);
    if (handle_->file == nullptr) throw sound_file_reader_libsndfile_error("opening", path, sf_strerror(nullptr));
    // As on every other read road: compressed MPEG audio is not read natively, whatever the
    // name, and no buffer is sized from an implausible rate.
    if ((sf_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        throw sound_file_reader_libsndfile_error("opening", path, sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
    check_sample_rate(sf_info.samplerate, path);
    sample_rate_ = sf_info.samplerate;
    channels_ = sf_info.channels;
    frames_ = sf_info.frames > 0 ? static_cast<std::int64_t>(sf_info.frames) : 0;
    format_ = sf_info.format;
}

SoundFileReader::~SoundFileReader() = default;
SoundFileReader::SoundFileReader(SoundFileReader&&) noexcept = default;
SoundFileReader& SoundFileReader::operator=(SoundFileReader&&) noexcept = default;

std::optional<std::string> SoundFileReader::subtype_name() const {
    const int subtype = format_ & SF_FORMAT_SUBMASK;
    for (const SubtypeName& entry : SUBTYPE_NAMES)
        if (entry.format == subtype) return std::string(entry.name);
    return std::nullopt;
}

void SoundFileReader::seek(std::int64_t frame) {
    if (sf_seek(handle_->file, static_cast<sf_count_t>(frame), SEEK_SET) < 0)
        throw sound_file_reader_libsndfile_error("reading", path_, sf_strerror(handle_->file));
}

std::size_t SoundFileReader::read(std::span<double> interleaved, std::size_t frame_count) {
    if (frame_count == 0 || channels_ <= 0) return 0;
    const std::size_t room = interleaved.size() / static_cast<std::size_t>(channels_);
    if (frame_count > room) frame_count = room;
    std::size_t done = 0;
    // libsndfile may return short counts before the end for some codecs: keep asking until it
    // returns nothing.
    while (done < frame_count) {
        const sf_count_t got = sf_readf_double(handle_->file, interleaved.data() + done * static_cast<std::size_t>(channels_),
                                               static_cast<sf_count_t>(frame_count - done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (sf_error(handle_->file) != SF_ERR_NO_ERROR)
        throw sound_file_reader_libsndfile_error("reading", path_, sf_strerror(handle_->file));
    return done;
}

}  // namespace velmar::io
