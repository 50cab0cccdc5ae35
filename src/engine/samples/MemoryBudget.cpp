#include "MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <limits>

namespace
{
constexpr auto unlimited = std::numeric_limits<juce::int64>::max();

juce::int64 physicalMemory()
{
    const auto pages = ::sysconf (_SC_PHYS_PAGES);
    const auto pageSize = ::sysconf (_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return unlimited;
    return (juce::int64) pages * (juce::int64) pageSize;
}

juce::int64 resourceLimit (int resource)
{
    struct rlimit limit = {};
    if (::getrlimit (resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return unlimited;
    return (juce::int64) juce::jmin ((rlim_t) unlimited, limit.rlim_cur);
}

/** The memory limit of the process's control group (cgroup v2), as a container or a desktop
    session sets it: beyond it the process is killed, not refused. */
juce::int64 controlGroupLimit()
{
    std::ifstream in ("/sys/fs/cgroup/memory.max");
    long long bytes = 0;
    if (!(in >> bytes) || bytes <= 0)
        return unlimited; // absent, unreadable, or "max"
    return (juce::int64) bytes;
}
} // namespace

juce::int64 MemoryBudget::forThisMachine()
{
    const auto available = juce::jmin (physicalMemory(), resourceLimit (RLIMIT_AS), resourceLimit (RLIMIT_DATA), controlGroupLimit());
    return available / 2;
}

juce::String MemoryBudget::describe (juce::int64 bytes)
{
    constexpr juce::int64 megabyte = 1024 * 1024;
    if (bytes < megabyte)
        return juce::String (bytes) + " bytes";
    return juce::String ((double) bytes / (double) megabyte, 1) + " MB";
}
