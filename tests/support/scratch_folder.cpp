// Every test executable works in its own scratch folder under the build tree,
// wherever it is started from, so files the tests write never land in the
// source tree.
//
// Under Wine the folder has one subfolder per Wine prefix: runs of one build's
// tests on several prefixes at once (each prefix a desktop of its own, so window
// tests can run side by side) would otherwise share the folder, and one run
// would recreate the log another reads, or delete and rewrite the result file of
// another's child program.

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

#if defined(_WIN32)
// "\wine-<hash of the prefix's path>", or "" outside Wine.
std::string WinePrefixSubfolder()
{
    char prefix[2048];
    DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix));
    if (length == 0 || length >= sizeof(prefix)) {
        return "";
    }
    uint32_t hash = 2166136261u; // FNV-1a
    for (DWORD i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(prefix[i])) * 16777619u;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "\\wine-%08lx", static_cast<unsigned long>(hash));
    return name;
}
#endif

bool EnterScratchFolder()
{
    std::string folder = KORVO_TEST_SCRATCH_DIR;
#if defined(_WIN32)
    // A build made on Linux names a Linux path: under Wine that is drive Z:.
    if (!folder.empty() && folder[0] == '/') {
        folder = "Z:" + folder;
    }
    folder += WinePrefixSubfolder();
    CreateDirectoryA(folder.c_str(), nullptr);
    return SetCurrentDirectoryA(folder.c_str()) != 0;
#else
    return chdir(folder.c_str()) == 0;
#endif
}

const bool InScratchFolder = EnterScratchFolder();

} // namespace
