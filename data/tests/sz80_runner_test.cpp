// The runner of sdcc-ucsim's sz80 reads back what a step did: the registers, the memory and the
// ports it names, the ticks, and each case's output apart from its neighbours'.

#include "shared/sz80_runner.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace kestrine::catalogue_checks {
namespace {

TEST(Sz80Runner, ReadsBackEachCaseOnItsOwn) {
    const fixtures::ScopedWorkingFolder folder;
    const Sz80Registers exxBefore = {{"AF", 0x0102},     {"BC", 0x1112},     {"DE", 0x2122},
                                     {"HL", 0x3132},     {"IX", 0x4142},     {"IY", 0x5152},
                                     {"SP", 0x6162},     {"ALT_AF", 0x7172}, {"ALT_BC", 0x8182},
                                     {"ALT_DE", 0x9192}, {"ALT_HL", 0xA1A2}};
    const std::vector<Sz80Case> cases = {
        // LD (HL),A between two bytes set before it: sz80 shows the three as "61 62 63 abc",
        // whose text looks like a fourth byte; 5000 is read back on its own.
        {{{"AF", 0x6200}, {"HL", 0x4000}},
         0x0100,
         {{0x0100, 0x77}, {0x3FFF, 0x61}, {0x4001, 0x63}},
         {},
         {0x3FFF, 0x4000, 0x4001, 0x5000},
         {}},
        // IN A,(C) from port 34, then nothing else: BC keeps its value, and the byte that the
        // case before set at 3FFF reads 00 again.
        {{{"BC", 0x1234}}, 0x8000, {{0x8000, 0xED}, {0x8001, 0x78}}, {{0x34, 0xC3}}, {0x3FFF}, {}},
        // OUT (n),A to port 7F; port 7E, asked for after it, was not written.
        {{{"AF", 0x9900}}, 0x0200, {{0x0200, 0xD3}, {0x0201, 0x7F}}, {}, {}, {0x7F, 0x7E}},
        // EXX: every register named and each different, so a register read back under another's
        // name shows.
        {exxBefore, 0x0300, {{0x0300, 0xD9}}, {}, {}, {}},
        // ED FF, which sz80 refuses: the step did not run, and sz80's reason says why.
        {{{"SP", 0xF800}}, 0x0400, {{0x0400, 0xED}, {0x0401, 0xFF}}, {}, {}, {}},
    };
    const std::vector<Sz80Step> steps = RunOnSz80("Z80", cases, folder.path());
    ASSERT_EQ(steps.size(), cases.size());
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        EXPECT_TRUE(steps[i].ran) << steps[i].report;
    }
    EXPECT_FALSE(steps[4].ran);
    EXPECT_TRUE(steps[4].stop.starts_with("Stop at 0x000400: ")) << steps[4].stop;
    EXPECT_NE(steps[4].stop.find("Invalid instruction"), std::string::npos) << steps[4].stop;
    EXPECT_EQ(steps[0].ticks, 7);
    EXPECT_EQ(steps[0].pcAfter, 0x0101u);
    EXPECT_EQ(steps[0].memory,
              (Sz80Bytes{{0x3FFF, 0x61}, {0x4000, 0x62}, {0x4001, 0x63}, {0x5000, 0x00}}));
    EXPECT_EQ(steps[1].registers.at("AF") >> 8, 0xC3);
    EXPECT_EQ(steps[1].registers.at("BC"), 0x1234);
    EXPECT_EQ(steps[1].ticks, 12);
    EXPECT_EQ(steps[1].memory, (Sz80Bytes{{0x3FFF, 0x00}}));
    EXPECT_EQ(steps[2].outputs, (Sz80Bytes{{0x7F, 0x99}, {0x7E, 0x00}}));
    EXPECT_EQ(steps[2].registers.size(), 11u);
    Sz80Registers exxAfter = exxBefore;
    for (const std::string pair : {"BC", "DE", "HL"}) {
        std::swap(exxAfter[pair], exxAfter["ALT_" + pair]);
    }
    EXPECT_EQ(steps[3].registers, exxAfter);
}

}  // namespace
}  // namespace kestrine::catalogue_checks
