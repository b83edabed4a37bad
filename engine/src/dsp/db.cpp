#include "dsp/db.h"
