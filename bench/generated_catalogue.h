#pragma once

#include <filesystem>

namespace kestrine::bench {

// Writes a catalogue of `rows` rows to `target`, the shipped rows over and over in their own
// order, so that every column keeps the shipped texts' shapes and lengths.
bool GenerateCatalogue(const std::filesystem::path& shipped, const std::filesystem::path& target,
                       int rows);

}  // namespace kestrine::bench
