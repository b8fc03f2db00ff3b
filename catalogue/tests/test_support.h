#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue_view.h"
#include "catalogue/filter_query.h"

namespace kestrine::testing {

// A fresh temporary folder that is also the working directory while the object lives.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder();
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// The path as SQLite takes file names everywhere: UTF-8 (path::c_str is UTF-16 on Windows).
std::string Utf8Path(const std::filesystem::path& path);

// Runs each statement on a database file, creating it; false, with the reason on stderr,
// when one fails.
bool ExecuteOnFile(const std::filesystem::path& file, const std::vector<std::string>& statements);

// z80(id, mnem, cyc, bytes, flags, opcode, description, s8080) with the given rows, each row
// seven SQL literals after the id.
bool MakeCatalogue(const std::filesystem::path& file, const std::vector<std::string>& rowValues);

std::string ReadFileBytes(const std::filesystem::path& file);

// Records every call in order as a line of text; answers filter reads from `filters`.
class RecordingView : public CatalogueView {
public:
    FilterSet filters;
    std::vector<std::string> calls;
    std::vector<std::string> rows;  // the row texts appended since the last clear

    void ClearCatalogueList() override;
    void AppendCatalogueRow(const std::string& rowText) override;
    std::string ReadFilterText(ControlId filter) override;
    void ShowErrorBox(const std::string& title, const std::string& text) override;
};

}  // namespace kestrine::testing
