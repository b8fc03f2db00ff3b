// The Spectrum contention notation: what a pattern's text reads as, why a malformed one is
// refused, and the +2A/+3's folding of the internal cycles.

#include "contention/contention_notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrine::contention {
namespace {

TEST(ContentionPattern, ReadsEachKindOfCycle) {
    const PatternParse parse = ParseContentionPattern(
        "pc:4,pc+1:4,ir:1,IO,hl(write):3,sp-2:3,ix+d:1 x2,nn+1(write):5,bc:1 / pc:4");
    ASSERT_EQ(parse.problem, "");
    ASSERT_EQ(parse.pattern.outcomes.size(), 2u);
    const std::vector<PatternCycle>& cycles = parse.pattern.outcomes[0].cycles;
    ASSERT_EQ(cycles.size(), 10u);
    const struct {
        CycleUse use;
        std::string address;
        int length;
        bool write;
        int item;
    } expected[] = {
        {CycleUse::Memory, "pc", 4, false, 1},     {CycleUse::Memory, "pc+1", 4, false, 2},
        {CycleUse::Internal, "ir", 1, false, 3},   {CycleUse::Io, "IO", 4, false, 4},
        {CycleUse::Memory, "hl", 3, true, 5},      {CycleUse::Memory, "sp-2", 3, false, 6},
        {CycleUse::Internal, "ix+d", 1, false, 7}, {CycleUse::Internal, "ix+d", 1, false, 7},
        {CycleUse::Memory, "nn+1", 5, true, 8},    {CycleUse::Internal, "bc", 1, false, 9},
    };
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cycles[i].use, expected[i].use);
        EXPECT_EQ(cycles[i].Address(), expected[i].address);
        EXPECT_EQ(cycles[i].length, expected[i].length);
        EXPECT_EQ(cycles[i].write, expected[i].write);
        EXPECT_EQ(cycles[i].item, expected[i].item);
    }
    EXPECT_EQ(cycles[6].text, "ix+d:1 x2");
    EXPECT_EQ(parse.pattern.outcomes[0].TStates(), 27);
    EXPECT_EQ(parse.pattern.outcomes[1].TStates(), 4);

    EXPECT_EQ(ContentionPatternText("Adds. ; contention pc:4; contention pc:4,hl:3"), "pc:4,hl:3");
    EXPECT_EQ(ContentionPatternText("Adds; contention"), std::nullopt);
}

TEST(ContentionPattern, RefusesMalformedTextWithItsReason) {
    const struct {
        const char* text;
        const char* problem;
    } malformed[] = {
        {"", "item 1 is empty"},
        {"pc:4,,hl:3", "item 2 is empty"},
        {"pc:4,", "item 2 is empty"},
        {"pc:4 / ", "outcome 2: item 1 is empty"},
        {"pc:4 / pc:4 / pc:4", "more than two outcomes"},
        {"pc", "item 1 \"pc\": no ':' and length after the address"},
        {"af:3", "item 1 \"af:3\": the address \"af\" is none of"},
        {"ix:3", "the address \"ix\" is none of"},
        {"pc+:3", "the address \"pc+\" is none of"},
        {"pc*1:3", "the address \"pc*1\" is none of"},
        {"HL:3", "the address \"HL\" is none of"},
        {"pc:four", "the length \"four\" is not a whole number of T-states"},
        {"pc:0", "the length \"0\" is not"},
        {"pc:04", "the length \"04\" is not"},
        {"hl:2", "a cycle of 2 T-states is neither internal (1) nor a memory cycle (3 or more)"},
        {"hl:1 x1", "the count after \" x\" is not a whole number of 2 or more"},
        {"hl:1 x", "the count after \" x\" is not"},
        {"hl:3 x2", "\" xK\" repeats only single internal cycles (addr:1)"},
        {"hl(write):1", "an internal cycle writes nothing"},
        {"ir:3", "ir (the refresh address) is on the bus only in internal cycles"},
        {"IO:4", "item 1 \"IO:4\": IO takes no length: it lasts 4 T-states"},
        {"pc:4,hl :3", "item 2 \"hl :3\": the address \"hl \" is none of"},
        {"pc:4/pc:4", "item 1 \"pc:4/pc:4\": the length \"4/pc:4\" is not"},
    };
    for (const auto& example : malformed) {
        SCOPED_TRACE(example.text);
        const PatternParse parse = ParseContentionPattern(example.text);
        EXPECT_NE(parse.problem.find(example.problem), std::string::npos) << parse.problem;
        EXPECT_TRUE(parse.pattern.outcomes.empty());
    }
}

TEST(ContentionPattern, FoldsInternalCyclesIntoTheMemoryCycleBefore) {
    const struct {
        const char* text;
        const char* folded;
    } examples[] = {
        {"pc:4,ir:1,pc+1:3,pc+1:1 x5 / pc:4,ir:1,pc+1:3", "pc:5,pc+1:8 / pc:5,pc+1:3"},
        {"pc:4,hl(write):3,hl:1", "pc:4,hl(write):4"},
        {"pc:3,IO,bc:1", "pc:3,IO,bc:1"},
        {"pc:4,IO,bc:1 x2,hl:3", "pc:4,IO,bc:1 x2,hl:3"},
        {"pc:4,ir:1 x2,ir:1", "pc:7"},
        {"pc:4,pc+1:4", "pc:4,pc+1:4"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.text);
        const PatternParse parse = ParseContentionPattern(example.text);
        ASSERT_EQ(parse.problem, "");
        EXPECT_EQ(FoldInternalCycles(parse.pattern), example.folded);
    }
}

}  // namespace
}  // namespace kestrine::contention
