// The emptiest library the toolchain makes with the module's own start-up
// and link options: the yardstick for load time and file size.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
