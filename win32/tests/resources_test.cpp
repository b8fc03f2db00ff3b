// What the built kestrine.exe carries: icon 1, the manifest that asks for version 6 of the
// common controls, and the version resource.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program as wine sees it: its drive Z: is the root folder.
std::string ProgramPath() {
    std::string path = "Z:" KESTRINE_PROGRAM;
    for (char& character : path) {
        character = character == '/' ? '\\' : character;
    }
    return path;
}

// The window system's type names are UTF-16 under UNICODE: the types by number instead.
constexpr int kGroupIcon = 14;  // RT_GROUP_ICON
constexpr int kManifest = 24;   // RT_MANIFEST

std::string Resource(HMODULE program, LPCSTR type, int id) {
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(id), type);
    if (found == nullptr) {
        return {};
    }
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    return std::string(bytes, SizeofResource(program, found));
}

TEST(ProgramResources, IconManifestAndVersion) {
    const std::string path = ProgramPath();
    HMODULE program = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << path;

    EXPECT_FALSE(Resource(program, MAKEINTRESOURCEA(kGroupIcon), 1).empty()) << "icon resource 1";
    const std::string manifest = Resource(program, MAKEINTRESOURCEA(kManifest), 1);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("processorArchitecture=\"amd64\""), std::string::npos);
    FreeLibrary(program);

    DWORD ignored = 0;
    std::vector<char> version(GetFileVersionInfoSizeA(path.c_str(), &ignored));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(
        GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    const auto text = [&](const char* name) {
        char* value = nullptr;
        UINT length = 0;
        const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueA(version.data(), key.c_str(), reinterpret_cast<void**>(&value),
                              &length) &&
                       length > 0
                   ? std::string(value)
                   : std::string();
    };
    EXPECT_EQ(text("ProductName"), "Kestrine");
    EXPECT_EQ(text("ProductVersion"), "0.9");
}

}  // namespace
