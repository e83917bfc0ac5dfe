#pragma once

#include <fstream>
#include <string>

// The resident memory (VmRSS) in KiB of a process, "self" for this one, or -1 where /proc does
// not tell.
inline long ResidentKiB(const std::string& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}
