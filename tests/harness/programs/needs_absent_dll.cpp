// A Windows program that never starts: it imports a function of a DLL that is
// built apart from it and is found nowhere it runs (tests/harness/check_verdicts.py
// runs it in the relay's place, whose Wine messages must say why).

__declspec(dllimport) int AbsentDllAnswer();

int main()
{
    return AbsentDllAnswer();
}
