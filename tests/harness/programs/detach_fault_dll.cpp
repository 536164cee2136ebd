// A DLL that writes through a null pointer when it is told of its process's exit,
// for the harness tests of tools/wine_exec.sh: the GoogleTest probe loads it
// (VerdictProbe.LoadsADllThatFaultsAtTheExit) and passes its test.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // A reserved pointer that is not null: the process is exiting (not a FreeLibrary).
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        *static_cast<volatile int *>(nullptr) = 1;
    }
    return TRUE;
}
