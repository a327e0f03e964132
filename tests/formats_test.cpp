#include "formats.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fenu {
namespace {

// The dialogue's texts come from the table, and stay as users and their scripts know them.
TEST(Formats, MakeTheDialogueFromTheTable) {
    EXPECT_EQ(format_prompt(), "Which format do you want to convert to: gsas, topas: ");
    EXPECT_EQ(format_choices(), "gsas or topas");
}

TEST(Formats, FindTheConverterByTheWordInAnyCase) {
    struct {
        std::string answer;
        converter convert; // null for no format
    } cases[] = {
        {"gsas", output_gsas_constraints},
        {"Gsas", output_gsas_constraints},
        {"GSAS", output_gsas_constraints},
        {"topas", output_topas_constraints},
        {"ToPaS", output_topas_constraints},
        {"gsas,", nullptr},
        {"GSAS2", nullptr},
        {"g", nullptr},
        {"", nullptr},
        {"gs\xc3\xa1s", nullptr},
    };
    for (const auto& c : cases) {
        const format_row* row = find_format(c.answer);
        EXPECT_EQ(row == nullptr ? nullptr : row->convert, c.convert) << c.answer;
    }
}

} // namespace
} // namespace fenu
