#include "cli/entry.h"

namespace velmar::cli {

int run_engine(int, char**) { return 2; }

}  // namespace velmar::cli
