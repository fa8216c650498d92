/*
 * Reads the resident page count, the second field of /proc/self/statm, and converts it to KiB:
 * with 4096-byte pages, 1000 pages give 4000. A missing or malformed file gives 0.
 */
#include "bench/support/ResidentMemory.h"

#include <cstdio>
#include <unistd.h>

namespace benchsupport {

long residentKilobytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace benchsupport
