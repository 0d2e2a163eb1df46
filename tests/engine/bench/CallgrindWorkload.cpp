// A fixed workload for valgrind's callgrind: two seconds of warm-up, then two seconds of 48 kHz
// audio in 512-sample blocks with instruction collection on. Usage: engine_callgrind_workload
// idle|busy. Prints the number of stereo frames collected.

#include "Workload.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    using namespace quillowtest;
    const bool busy = argc > 1 && std::strcmp (argv[1], "busy") == 0;
    Workload workload (busy);
    workload.run (2.0);

    const int blocks = 2 * kSampleRate / kBlock;
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int b = 0; b < blocks; ++b)
        workload.processBlock();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf ("frames %d\n", blocks * kBlock);
    return 0;
}
