// The DLL that tests/harness/programs/needs_absent_dll.cpp imports, built into a
// folder of its own so that the program finds it nowhere.

__declspec(dllexport) int AbsentDllAnswer()
{
    return 0;
}
