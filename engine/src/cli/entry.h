#pragma once
// The program entry: parse one command line, run one handler, print once, map failures
// to exit statuses (0 success, 1 failure, 2 argument error).
namespace velmar::cli {

int run_engine(int argc, char** argv);

}  // namespace velmar::cli
