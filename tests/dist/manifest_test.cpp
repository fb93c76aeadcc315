// gauge-preview.exe's application manifest, read back from the built
// program's resources as Windows reads it: it runs with the rights of whoever
// starts it (so a write it may not make fails in words), declares the
// Windows versions it is made for, and takes long paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Manifest, DeclaresRightsWindowsVersionsAndLongPaths) {
    const char* exe = std::getenv("PREVIEW_EXE");
    ASSERT_TRUE(exe) << "PREVIEW_EXE is not set";
    const HMODULE m = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(m) << "cannot read the resources of " << exe;
    // The program's own manifest: resource 1 of RT_MANIFEST.
    const HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_TRUE(r) << "expected a manifest (RT_MANIFEST, resource 1) in " << exe;
    const char* text = static_cast<const char*>(LockResource(LoadResource(m, r)));
    const std::string manifest(text, SizeofResource(m, r));
    const struct {
        const char* name;
        const char* expected;
    } rows[] = {
        {"execution level", "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"},
        {"Windows 10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
        {"Windows 8.1", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"},
        {"Windows 8", "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"},
        {"Windows 7", "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"},
        {"long paths", "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"},
    };
    for (const auto& row : rows)
        EXPECT_NE(manifest.find(row.expected), std::string::npos) << row.name << ": expected " << row.expected << " in:\n" << manifest;
    FreeLibrary(m);
}

}  // namespace
