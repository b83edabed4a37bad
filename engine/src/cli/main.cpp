#include "cli/entry.h"

int main(int argc, char** argv) { return velmar::cli::run_engine(argc, argv); }
