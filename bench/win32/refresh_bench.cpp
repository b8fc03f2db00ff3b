// The Windows build's yardsticks, run under wine: the refresh into the real list against the
// bare SQLite read of the same rows and against the list's own floor (BareListFill: the same
// rows put into a plain report list in a bare window with the same messages), at the shipped
// catalogue, 10 000 and 100 000 rows; a typed character to the painted list; the peak memory of
// the window holding the shipped catalogue and 100 000 rows, against the same window without
// rows; and how the window copes with huge cells. Prints medians of repeated runs; times nothing
// inside the tests. Usage: refresh_bench SHIPPED_Z80S_DB [REPETITIONS] [huge]
#include <windows.h>
// The process status API needs the window system's types first.
#include <psapi.h>
// After windows.h as well.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/shared/bare_read.h"
#include "bench/shared/generated_catalogue.h"
#include "bench/win32/bare_list_fill.h"
#include "catalogue/database_slots.h"
#include "catalogue/refresh_catalogue.h"
#include "core/event_loop.h"
#include "win32/program.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrine;

double Milliseconds() {
    LARGE_INTEGER frequency{}, counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double MedianMilliseconds(int repetitions, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const double start = Milliseconds();
        run();
        times.push_back(Milliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Dispatches what the refresh left for the window: the list's drawing resumes and it paints.
void PumpMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    UpdateWindow(GetActiveWindow());
}

std::size_t PeakWorkingSetKiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize / 1024;
}

fs::path CatalogueFolder(const fs::path& root, const fs::path& shipped, int rows) {
    const fs::path folder = root / std::to_string(rows);
    fs::create_directories(folder);
    if (rows == 0) {
        fs::copy_file(shipped, folder / "z80s.db", fs::copy_options::overwrite_existing);
    } else if (!bench::GenerateCatalogue(shipped, folder / "z80s.db", rows)) {
        std::fprintf(stderr, "cannot generate %d rows\n", rows);
        std::exit(1);
    }
    return folder;
}

// The refresh as the loop runs it: RefreshCatalogue, then the next wait, which resumes the
// list's drawing (a posted WM_NULL keeps it from blocking).
void RefreshAndWait(win32::MainWindow& window) {
    RefreshCatalogue(window);
    PostMessageW(window.Handle(), WM_NULL, 0, 0);
    window.WaitForEvent();
}

void MeasureRefresh(win32::MainWindow& window, const fs::path& root, const fs::path& shipped,
                    int repetitions) {
    bench::BareListWindow bare;
    std::printf(
        "| rows | bare read | bare list fill | refresh into the shown list | ratio list / bare "
        "read | ratio list / bare list fill | then one repaint |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int rows : {0, 10'000, 100'000}) {
        fs::current_path(CatalogueFolder(root, shipped, rows));
        const double read = MedianMilliseconds(repetitions, [] { bench::BareRead(); });
        // In turns, so that a busy moment of the machine falls on both alike.
        std::vector<double> floors, refreshes;
        for (int i = 0; i < repetitions; ++i) {
            floors.push_back(MedianMilliseconds(1, [&] { bare.Fill(); }));
            refreshes.push_back(MedianMilliseconds(1, [&] { RefreshAndWait(window); }));
        }
        std::sort(floors.begin(), floors.end());
        std::sort(refreshes.begin(), refreshes.end());
        const double floor = floors[floors.size() / 2];
        const double list = refreshes[refreshes.size() / 2];
        PumpMessages();
        const double repaint = MedianMilliseconds(repetitions, [&] {
            RedrawWindow(window.Control(CatalogueList), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW);
        });
        std::printf("| %s | %.2f ms | %.2f ms | %.2f ms | %.2f | %.2f | %.2f ms |\n",
                    rows == 0 ? "1 302 (shipped)" : std::to_string(rows).c_str(), read, floor, list,
                    list / read, list / floor, repaint);
        std::fflush(stdout);
    }
}

// From a character typed into the mnemonic filter to the painted list, at the shipped size: the
// loop takes the key, refreshes, resumes the list's drawing at its next wait, and the list
// paints. The filter is emptied again between runs, untimed.
void MeasureTypedCharacter(win32::MainWindow& window, const fs::path& root, const fs::path& shipped,
                           int repetitions) {
    fs::current_path(CatalogueFolder(root, shipped, 0));
    RefreshAndWait(window);
    PumpMessages();
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        times.push_back(MedianMilliseconds(1, [&] {
            PostMessageW(window.Control(MnemonicFilter), WM_CHAR, L'l', 1);
            PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
            RunEventLoop(window);
            UpdateWindow(window.Control(CatalogueList));
        }));
        window.SetControlText(MnemonicFilter, "");
        RefreshAndWait(window);
        PumpMessages();
    }
    std::sort(times.begin(), times.end());
    const auto rows = SendMessageW(window.Control(CatalogueList), LVM_GETITEMCOUNT, 0, 0);
    PostMessageW(window.Control(MnemonicFilter), WM_CHAR, L'l', 1);
    PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    RunEventLoop(window);
    std::printf(
        "a character typed into the mnemonic filter (L: %lld rows to %lld) to the painted list: "
        "%.2f ms\n\n",
        static_cast<long long>(rows),
        static_cast<long long>(SendMessageW(window.Control(CatalogueList), LVM_GETITEMCOUNT, 0, 0)),
        times[times.size() / 2]);
}

// A catalogue of `rows` rows whose cells in list column `column` (the description unless
// given) hold `bytes` letters each, in a folder of its own.
fs::path HugeCellFolder(const fs::path& root, int rows, int bytes, int column = 5) {
    const fs::path folder = root / ("huge-" + std::to_string(rows) + "x" + std::to_string(bytes) +
                                    "-" + std::to_string(column));
    fs::create_directories(folder);
    if (!bench::GenerateHugeCellCatalogue(folder / "z80s.db", rows, bytes, column)) {
        std::fprintf(stderr, "cannot generate huge cells\n");
        std::exit(1);
    }
    return folder;
}

// A click on the first row as the loop handles it, until the detail field is painted.
double MillisecondsToShowRowZero(win32::MainWindow& window) {
    ListView_SetItemState(window.Control(CatalogueList), 0, LVIS_SELECTED, LVIS_SELECTED);
    return MedianMilliseconds(1, [&] {
        ShowSelectedDetail(window);
        UpdateWindow(window.Control(DetailField));
    });
}

// One row with a cell of 1 MB, in each of the seven columns in turn: the list filled and
// painted, then a click on the row as the loop handles it and the detail field painted.
void MeasureHugeCellInEachColumn(win32::MainWindow& window, const fs::path& root) {
    static const char* const kColumns[] = {"Mnem",    "cyc",         "bytes", "flags",
                                           "op-code", "description", "8080"};
    std::printf("| 1 MB cell in | refresh and paint | click to the painted detail |\n");
    std::printf("|---|---|---|\n");
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        fs::current_path(HugeCellFolder(root, 1, 1'000'000, column));
        const double fill = MedianMilliseconds(1, [&] {
            RefreshCatalogue(window);
            PumpMessages();
        });
        const double click = MillisecondsToShowRowZero(window);
        std::printf("| %s | %.0f ms | %.0f ms |\n", kColumns[column], fill, click);
        std::fflush(stdout);
        window.SetControlText(DetailField, "");
    }
    std::printf("\n");
}

// Huge cells: the list filled with two descriptions of 10 MB and painted; a click on a row
// whose description holds 1 MB, as the loop handles it, and the detail field painted.
void MeasureHugeCells(win32::MainWindow& window, const fs::path& root) {
    const std::size_t before = PeakWorkingSetKiB();
    fs::current_path(HugeCellFolder(root, 2, 10'000'000));
    const double fill = MedianMilliseconds(1, [&] { RefreshCatalogue(window); });
    const double paint = MedianMilliseconds(1, PumpMessages);
    std::printf(
        "two cells of 10 MB: refresh %.0f ms, then paint %.0f ms; peak working set %zu KiB, "
        "%zu KiB above the window before\n",
        fill, paint, PeakWorkingSetKiB(), PeakWorkingSetKiB() - before);

    fs::current_path(HugeCellFolder(root, 1, 1'000'000));
    RefreshCatalogue(window);
    PumpMessages();
    const double click = MillisecondsToShowRowZero(window);
    std::printf("a click on a row with a description of 1 MB: detail shown in %.0f ms\n\n", click);
    MeasureHugeCellInEachColumn(window, root);
}

// The peak working set without rows, with the shipped catalogue and with 100 000 rows; then the
// refresh against the bare read.
void MeasureMemoryAndRefresh(win32::MainWindow& window, const fs::path& root,
                             const fs::path& shipped, int repetitions) {
    const std::size_t bareKiB = PeakWorkingSetKiB();
    fs::current_path(CatalogueFolder(root, shipped, 0));
    RefreshAndWait(window);
    PumpMessages();
    const std::size_t shippedKiB = PeakWorkingSetKiB();
    fs::current_path(CatalogueFolder(root, shipped, 100'000));
    RefreshAndWait(window);
    PumpMessages();
    const std::size_t largeKiB = PeakWorkingSetKiB();
    std::printf(
        "peak working set: window without rows %zu KiB, with the shipped catalogue %zu "
        "KiB, with 100 000 rows %zu KiB\n\n",
        bareKiB, shippedKiB, largeKiB);

    MeasureRefresh(window, root, shipped, repetitions);
    MeasureTypedCharacter(window, root, shipped, repetitions);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: refresh_bench SHIPPED_Z80S_DB [REPETITIONS] [huge]\n");
        return 2;
    }
    const fs::path shipped = fs::absolute(argv[1]);
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Huge cells in a process of their own: their peak would hide the others'.
    const bool hugeCells = argc > 3 && std::string(argv[3]) == "huge";
    const fs::path root = fs::temp_directory_path() / "kestrine-bench";
    fs::create_directories(root);

    win32::InitialiseToolkit();
    std::unique_ptr<win32::MainWindow> window = win32::OpenMainWindow(GetModuleHandleW(nullptr));
    win32::CreateMainControls(*window);
    PumpMessages();
    if (hugeCells) {
        MeasureHugeCells(*window, root);
    } else {
        MeasureMemoryAndRefresh(*window, root, shipped, repetitions);
    }
    window.reset();
    CloseAllDatabaseSlots();
    fs::current_path(shipped.parent_path());
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
