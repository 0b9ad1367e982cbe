#include "kernel/base/Work.h"

thread_local constinit uint64_t g_WorkDone = 0;
