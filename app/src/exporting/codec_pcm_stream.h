#pragma once
// The corrected copy of the lossy true-peak loop handed to the encoder through a FIFO instead of
// a file: the copy is made while the encoder reads it, so the gain pass runs beside the encode
// and the song is not written to the disk once more for each new encode.
#include <exception>
#include <stop_token>
#include <string>
#include <thread>

namespace velmar::exporting {

// The bytes writeCodecPCM would write to a WAV `fifo`, written into a FIFO made at that name (a
// new one), from a thread of its own. The header comes first and already states the sizes the
// finished file states, so an encoder reading the FIFO reads the same stream as from the file.
class CodecPCMStream {
public:
    // Whether the copy of `source` can be streamed: a readable source whose samples take an even
    // number of bytes at 24 bits (a WAV's data chunk then needs no pad byte) and fit a RIFF
    // header's sizes.
    static bool fits(const std::string& source);

    // Makes the FIFO and starts the copy, which waits for the encoder to open the FIFO. Throws
    // std::system_error when the FIFO cannot be made (nothing is started then).
    CodecPCMStream(const std::string& source, const std::string& fifo, float gainDB, std::stop_token stop);
    // finish() with its failure dropped.
    ~CodecPCMStream();
    CodecPCMStream(const CodecPCMStream&) = delete;
    CodecPCMStream& operator=(const CodecPCMStream&) = delete;

    // Waits for the copy to end, once the encoder has read it or left (releasing a copy whose
    // reader never came or went early), and throws writeCodecPCM's failure when it had one,
    // bridge::OperationCancelled when `stop` ended it. A reader that left early is no failure:
    // the encoder's own outcome tells of that. The second and later calls do nothing.
    void finish();

private:
    void run(const std::string& source, float gainDB, std::stop_token stop);

    std::string fifo_;
    std::stop_source halt_;
    std::exception_ptr failure_;
    std::thread thread_;
    bool finished_ = false;
};

}  // namespace velmar::exporting
