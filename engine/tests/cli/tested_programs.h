#pragma once
// The programs the command-line tests start. tested_programs.cpp is compiled for each test program
// on its own (engine/tests/CMakeLists.txt): the suite names the programs of this build, its
// sanitized copy their instrumented copies; every other test file is compiled once for both.

namespace velmar::test {

// The velmar-engine under test.
const char* engine_program();
// The velmar-demo-song under test.
const char* demo_song_program();
// Whether those programs run with AddressSanitizer, whose quarantine and shadow memory make their
// resident size say nothing about their own allocations.
bool programs_sanitized();

}  // namespace velmar::test
