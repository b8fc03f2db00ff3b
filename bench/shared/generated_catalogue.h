#pragma once

#include <filesystem>

namespace kestrine::bench {

// Writes a catalogue of `rows` rows to `target`, the shipped rows over and over in their own
// order, so that every column keeps the shipped texts' shapes and lengths.
bool GenerateCatalogue(const std::filesystem::path& shipped, const std::filesystem::path& target,
                       int rows);

// Writes a catalogue of `rows` rows whose cell in list column `column` (the description by
// default) is `bytes` letters each (an even number), without a blank: the worst case for laying
// a text out.
bool GenerateHugeCellCatalogue(const std::filesystem::path& target, int rows, long long bytes,
                               int column = 5);

}  // namespace kestrine::bench
