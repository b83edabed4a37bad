#include "cli/tested_programs.h"

namespace velmar::test {

const char* engine_program() { return VELMAR_ENGINE_PATH; }

const char* demo_song_program() { return VELMAR_DEMO_SONG_PATH; }

bool programs_sanitized() {
#if defined(VELMAR_SANITIZED_TESTS)
    return true;
#else
    return false;
#endif
}

}  // namespace velmar::test
