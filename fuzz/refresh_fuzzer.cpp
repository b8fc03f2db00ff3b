// The whole refresh over whatever bytes stand in z80s.db: it lists rows or nothing, never shows
// the box (the file is there), never leaves a second connection, and never writes the file.
//
// Every input is written to z80s.db in a private temporary folder that is the working
// directory for the whole run.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/database_slots.h"
#include "catalogue/filter_query.h"
#include "catalogue/refresh_catalogue.h"
#include "fixtures/fixtures.h"
#include "oracle.h"

namespace {

namespace fs = std::filesystem;
using kestrine::fuzzing::Require;

// The private folder, removed when the process ends.
std::unique_ptr<kestrine::fixtures::ScopedWorkingFolder> folder;

void Refresh(const kestrine::FilterSet& filters) {
    kestrine::fixtures::RecordingView view;
    view.filters = filters;
    kestrine::RefreshCatalogue(view);
    Require(!view.calls.empty() && view.calls.front() == "clear" &&
                std::count(view.calls.begin(), view.calls.end(), "clear") == 1,
            "the list is emptied once, first");
    Require(std::none_of(view.calls.begin(), view.calls.end(),
                         [](const std::string& call) { return call.starts_with("box "); }),
            "no box: the file exists");
    const int connections = kestrine::OpenDatabaseSlotCount();
    Require(connections <= 1, "never a second connection");
    Require(connections == 0 || view.rows.empty(),
            "a connection stays open only after a request that failed to prepare");
    for (const std::string& row : view.rows) {
        Require(!row.empty() && row.back() == '\n', "every row text ends with a line feed");
    }
}

}  // namespace

// libFuzzer reads its arguments only after this returns, so the paths in them (corpus folders,
// where crash files go) are made absolute here, before the working directory moves to the
// private folder. Crash files go to the folder the run started in unless told otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    const std::string prefixes[] = {"-artifact_prefix=", "-exact_artifact_path="};
    bool artifactsPlaced = false;
    for (int i = 0; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        if (i > 0 && !argument.empty() && argument[0] != '-') {
            argument = fs::absolute(argument).string();
        }
        for (const std::string& prefix : prefixes) {
            if (argument.starts_with(prefix) && argument.size() > prefix.size()) {
                argument = prefix + fs::absolute(argument.substr(prefix.size())).string();
                artifactsPlaced = true;
            }
        }
        arguments.push_back(argument);
    }
    if (!artifactsPlaced) {
        arguments.push_back("-artifact_prefix=" + (fs::current_path() / "").string());
    }
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();

    folder = std::make_unique<kestrine::fixtures::ScopedWorkingFolder>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Whatever SQLite kept beside the previous input must not meet this one.
    for (const auto& entry : fs::directory_iterator(folder->path())) {
        fs::remove_all(entry.path());
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(kestrine::kCatalogueFileName, std::ios::binary) << bytes;

    // Filters that name the three columns first, which a damaged schema may fail to prepare;
    // then no filter at all, which must first close whatever that left open.
    Refresh({"L", "0", "M"});
    Refresh({});
    kestrine::CloseAllDatabaseSlots();

    Require(kestrine::fixtures::ReadFileBytes(kestrine::kCatalogueFileName) == bytes,
            "the file's bytes are unchanged");
    for (const auto& entry : fs::directory_iterator(folder->path())) {
        Require(entry.path().filename() == kestrine::kCatalogueFileName,
                "nothing stays beside the file once it is closed");
    }
    return 0;
}
