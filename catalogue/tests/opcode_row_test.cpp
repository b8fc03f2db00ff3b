#include "catalogue/opcode_row.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

using Fields = std::vector<std::string_view>;

TEST(ComposeDetailText, JoinsThirteenPiecesInDetailOrder) {
    struct Case {
        const char* name;
        OpcodeRow row;
        const char* expected;
    } const cases[] = {
        {"all empty", {}, " cyc:,flags(CNPHZS):,opcode( bytes):,8080 mnem:\r\n,description:"},
        {"one letter each",
         {"m", "c", "b", "f", "o", "d", "e"},
         "m cyc:c,flags(CNPHZS):f,opcode(b bytes):o,8080 mnem:e\r\n,description:d"},
        {"real row with marker",
         {"LD A,(IX+d)*", "19", "3", "------", "DD 7E d", "A = (IX+d)", ""},
         "LD A,(IX+d)* cyc:19,flags(CNPHZS):------,opcode(3 bytes):DD 7E d,8080 mnem:"
         "\r\n,description:A = (IX+d)"},
        {"texts kept untrimmed",
         {" a ", "\t", "\n", "", "", "x\r\ny", ""},
         " a  cyc:\t,flags(CNPHZS):,opcode(\n bytes):,8080 mnem:\r\n,description:x\r\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComposeDetailText(c.row), c.expected);
    }
}

TEST(JoinRowText, EachFieldFollowedByOneLineFeed) {
    EXPECT_EQ(JoinRowText({}), "\n\n\n\n\n\n\n");
    EXPECT_EQ(JoinRowText({"m", "c", "b", "f", "o", "d", "e"}), "m\nc\nb\nf\no\nd\ne\n");
}

TEST(SplitRowText, CutsAtEveryLineFeed) {
    struct Case {
        const char* name;
        std::string_view text;
        Fields expected;
    } const cases[] = {
        {"seven fields", "m\nc\nb\nf\no\nd\ne\n", {"m", "c", "b", "f", "o", "d", "e"}},
        {"seven empty fields", "\n\n\n\n\n\n\n", Fields(7, "")},
        {"nine fields",
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"empty field keeps its place", "A\n\nC\n", {"A", "", "C"}},
        {"no final line feed", "A\nB", {"A", "B"}},
        {"no line feed at all", "LD A,B", {"LD A,B"}},
        {"empty text is one empty field", "", {""}},
        {"a lone line feed", "\n", {""}},
        {"carriage return is an ordinary character", "a\r\nb\n", {"a\r", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitRowText(c.text), c.expected);
    }
}

TEST(SplitRowText, GivesBackWhatJoinRowTextJoined) {
    const OpcodeRow row{"EX AF,AF'*", "4", "1", "******", "08", "swap", ""};
    const std::string text = JoinRowText(row);
    const Fields fields = SplitRowText(text);
    ASSERT_EQ(fields.size(), 7u);
    for (int column = 0; column < kOpcodeRowFieldCount; ++column) {
        EXPECT_EQ(fields[column], RowField(row, column)) << "column " << column;
    }
}

TEST(RowFieldDeathTest, ColumnOutsideTheSevenEndsTheProcess) {
    OpcodeRow row;
    EXPECT_EQ(&RowField(row, 0), &row.mnem);
    EXPECT_EQ(&RowField(row, 6), &row.s8080);
    for (int column : {-1, 7}) {
        EXPECT_DEATH(RowField(row, column), "column " + std::to_string(column));
    }
}

TEST(SplitRowText, LineFeedInsideADescriptionShiftsTheLaterCells) {
    const OpcodeRow row{"NOP", "4", "1", "------", "00", "first\nsecond", "NOP"};
    const std::string text = JoinRowText(row);
    EXPECT_EQ(SplitRowText(text),
              (Fields{"NOP", "4", "1", "------", "00", "first", "second", "NOP"}));
}

}  // namespace
}  // namespace kestrine
