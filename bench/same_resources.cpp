// The reference library for load time and size: the module's resources
// (bitmaps and version block) and its static runtime, and nothing else but
// DllMain, built with the module's own compile and link options.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
