#include "files/EquationFormIni.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files/IniFile.h"

namespace curvalon {
namespace {

using Opt = std::optional<int>;

TIniFile Ini(const std::string& text) {
    TIniFile ini;
    EXPECT_TRUE(ini.LoadFromText(text));
    return ini;
}

// What the dialog takes from a file: missing or unreadable keys keep the dialog's own value,
// a stored size below the minimum comes up at the minimum.
TEST(EquationFormIni, ReadsKeysWithMinimumSize) {
    struct Case {
        const char* text;
        Opt width, height, top, left, form, name, deriv;
    };
    const Case cases[] = {
        {"", {}, {}, {}, {}, {}, {}, {}},
        {"[Equation Form]\nWidth=900\nHeight=600\nTop=-20\nLeft=35\n"
         "[Table of Functions]\nWidth of Form Column=310\nWidth of Name Column=140\n"
         "[Table of Derivatives]\nWidth of Column=255\n",
         900, 600, -20, 35, 310, 140, 255},
        {"[Equation Form]\nWidth=500\nHeight=100\n", 743, 494, {}, {}, {}, {}, {}},
        {"[equation form]\nwidth=800\nTop=abc\nLeft=\n", 800, {}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TEquationFormIni r = ReadEquationFormIni(Ini(c.text));
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.formColumn, c.form);
        EXPECT_EQ(r.nameColumn, c.name);
        EXPECT_EQ(r.derivColumn, c.deriv);
    }
}

// Written after the program's own keys: those stay as they are, and the values read back.
TEST(EquationFormIni, WriteKeepsOtherKeysAndReadsBack) {
    TIniFile ini = Ini("[Main Form]\nWidth=1000\n[Equation Form]\nWidth=750\n");
    TEquationFormIni rec;
    rec.width = 820;
    rec.height = 520;
    rec.top = 40;
    rec.left = 60;
    rec.formColumn = 300;
    rec.nameColumn = 120;
    rec.derivColumn = 260;
    WriteEquationFormIni(ini, rec);
    EXPECT_EQ(ini.ReadInteger("Main Form", "Width", 0), 1000);
    const TEquationFormIni back = ReadEquationFormIni(ini);
    EXPECT_EQ(back.width, 820);
    EXPECT_EQ(back.height, 520);
    EXPECT_EQ(back.top, 40);
    EXPECT_EQ(back.left, 60);
    EXPECT_EQ(back.formColumn, 300);
    EXPECT_EQ(back.nameColumn, 120);
    EXPECT_EQ(back.derivColumn, 260);
    // Fields without a value leave their keys alone.
    WriteEquationFormIni(ini, TEquationFormIni{});
    EXPECT_EQ(ReadEquationFormIni(ini).width, 820);
}

}  // namespace
}  // namespace curvalon
