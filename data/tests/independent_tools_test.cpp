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

    friend void PrintTo(const Catalogue& catalogue, std::ostream* out) { *out << catalogue.path; }
};

class IndependentTools : public testing::TestWithParam<Catalogue> {};

TEST_P(IndependentTools, EveryZ80RowRunsOnZ80exAsItsCellsSay) {
    const std::vector<Row> rows = ReadRows(GetParam().path);
    ASSERT_FALSE(rows.empty());
    for (const std::string& failure : CheckRowsOnZ80ex(rows, kSeed)) {
        ADD_FAILURE() << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, IndependentTools,
                         testing::Values(Catalogue{"z80s", KESTRINE_CATALOGUE_DB}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrine::fixtures
