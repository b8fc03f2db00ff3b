// The catalogue against programs that we did not write: every Z80 row executed on Debian's
// z80ex emulator, every opcode through binutils' Z80 assembler and disassembler. A catalogue is
// a file and a processor model, so the same checks run on every catalogue that data/ builds.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "catalogue_rows.h"
#include "emulator_check.h"

namespace kestrine::fixtures {
namespace {

// Seeded, so that a failure reproduces; the state in its message reproduces it alone.
constexpr std::uint64_t kSeed = 0x5A17;

struct Catalogue {
    const char* name;
    std::string path;
    int waitStatesPerM1 = 0;  // an MSX stretches every opcode fetch by one

    friend void PrintTo(const Catalogue& catalogue, std::ostream* out) { *out << catalogue.path; }
};

class IndependentTools : public testing::TestWithParam<Catalogue> {};

// z80ex knows no Z80N: the Spectrum Next's own rows rest on the sources that data/README.md
// names, and binutils checks their opcodes (machine_catalogues_test.cpp).
std::vector<Row> RowsAZ80Runs(const std::string& path) {
    std::vector<Row> rows = ReadRows(path);
    std::erase_if(rows, [](const Row& row) {
        return row.description.ends_with("; a Z80N (ZX Spectrum Next) instruction.");
    });
    return rows;
}

TEST_P(IndependentTools, EveryZ80RowRunsOnZ80exAsItsCellsSay) {
    const std::vector<Row> rows = RowsAZ80Runs(GetParam().path);
    ASSERT_FALSE(rows.empty());
    for (const std::string& failure : CheckRowsOnZ80ex(rows, kSeed, GetParam().waitStatesPerM1)) {
        ADD_FAILURE() << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, IndependentTools,
                         testing::Values(Catalogue{"z80s", KESTRINE_CATALOGUE_DB},
                                         Catalogue{"msx", KESTRINE_MSX_CATALOGUE_DB, 1},
                                         Catalogue{"next", KESTRINE_NEXT_CATALOGUE_DB}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrine::fixtures
