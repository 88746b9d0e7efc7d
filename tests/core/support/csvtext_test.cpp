// Field access on comma- and tab-separated lines: no quoting, quotes dropped, missing fields
// empty.
#include <gtest/gtest.h>

#include <string>

#include "support/CsvText.h"

namespace curvalon {
namespace {

struct FieldCase {
    const char* line;  // written with "," (GetTabStr sees it with every "," turned into a TAB)
    int id;
    const char* field;
};

const FieldCase kFieldCases[] = {
    // A quoted section does not protect its separator; the quotes themselves disappear.
    {"a,\"b,c\",d", 1, "a"},
    {"a,\"b,c\",d", 2, "b"},
    {"a,\"b,c\",d", 3, "c"},
    {"a,\"b,c\",d", 4, "d"},
    {"a,\"b,c\",d", 5, ""},
    // Quotes anywhere in a field, doubled quotes included, are removed.
    {"x\"y\"z,\"\"\"q\"\"\"", 1, "xyz"},
    {"x\"y\"z,\"\"\"q\"\"\"", 2, "q"},
    {"\"\"", 1, ""},
    // Last field, one past it, and empty fields in the middle and at the ends.
    {"1,2,3", 3, "3"},
    {"1,2,3", 4, ""},
    {"1,,3", 2, ""},
    {"1,,3", 3, "3"},
    {",a", 1, ""},
    {",a", 2, "a"},
    {"a,", 1, "a"},
    {"a,", 2, ""},
    {"a,", 3, ""},
    // A line without separators is its own first field and nothing else.
    {"only", 1, "only"},
    {"only", 2, ""},
    {"", 1, ""},
    // Ids below 1 name no field.
    {"a,b", 0, ""},
    {"a,b", -1, ""},
    // Spaces belong to the field.
    {" a , b ", 2, " b "},
    // Multi-byte text passes through untouched.
    {"y = C0+C1*X1,３次式,1", 2, "３次式"},
};

std::string withTabs(std::string s) {
    for (char& c : s)
        if (c == ',') c = '\t';
    return s;
}

TEST(CsvText, FieldsOfCommaAndTabLines) {
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(std::string("line [") + c.line + "] id " + std::to_string(c.id));
        EXPECT_EQ(GetCSVStr(c.line, c.id), c.field);
        EXPECT_EQ(GetTabStr(withTabs(c.line), c.id), withTabs(c.field));
    }
}

TEST(CsvText, EachAccessorSplitsOnlyAtItsOwnSeparator) {
    const std::string line = "a\tb,c\td";
    EXPECT_EQ(GetCSVStr(line, 1), "a\tb");
    EXPECT_EQ(GetCSVStr(line, 2), "c\td");
    EXPECT_EQ(GetTabStr(line, 2), "b,c");
    EXPECT_EQ(GetTabStr(line, 3), "d");
}

}  // namespace
}  // namespace curvalon
