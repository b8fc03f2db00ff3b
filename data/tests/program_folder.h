// Files that the data tests read, named relative to the test program's own folder: the build
// gives these paths relative to it, so that no object file holds the clone's folder and a fresh
// clone finds the tests' objects in the compile cache.
#pragma once

#include <filesystem>
#include <string>

namespace kestrine::catalogue_checks {

// `relative` taken from the folder of the running program (Linux's /proc/self/exe).
inline std::string InProgramFolder(const std::string& relative) {
    static const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (folder / relative).lexically_normal().string();
}

}  // namespace kestrine::catalogue_checks
