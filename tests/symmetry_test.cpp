// SPDX-License-Identifier: MIT
// Tests of symmetry operations and of both programs' operator lists.
#include "space_group_files.hpp"
#include "symmetry.hpp"

#include <gtest/gtest.h>

#include <set>    // std::set
#include <string> // std::string
#include <vector> // std::vector

namespace fenu {
namespace {

using test::operations_of;
using test::space_group_rows;
using test::split_list;

operation of(const std::string& text) {
    operation op;
    std::string why;
    EXPECT_TRUE(read_operation(text, op, why)) << text << ": " << why;
    return op;
}

// Operators as LIST 2 may type them: terms in any order, fractions and decimals, any case and
// spacing; and what is none.
TEST(Symmetry, ReadsOperatorsAsCrystalsTakesThem) {
    const struct {
        std::string text;
        std::string read; // as text_of writes it, or empty for none
        std::string why;
    } cases[] = {
        {"X,Y,Z", "X,Y,Z", ""},
        {"-x, y+1/2, -z+1/2", "-X,1/2+Y,1/2-Z", ""},
        {"-X    ,   -Y  ,Z+.5", "-X,-Y,1/2+Z", ""},
        {"-Y, X-Y, .333333333+Z", "-Y,X-Y,1/3+Z", ""},
        {"Y, Y-X, Z+10/12", "Y,-X+Y,5/6+Z", ""},
        {"-X, Y-X, 4/6-Z", "-X,-X+Y,2/3-Z", ""},
        {"Y-X, Y ,  -Z+.5;", "-X+Y,Y,1/2-Z", ""},
        {"1/4 + x, 3/4-Y, 0.25 - z", "1/4+X,3/4-Y,1/4-Z", ""},
        {"X,Y", "", "fewer than three terms"},
        {"X,Y,Z,X", "", "more than three terms"},
        {"X,Y,Z+1/8", "", "the shift 1/8 is no whole number of twelfths"},
        {"X,Y,Z+0.33", "", "the shift 0.33 is no whole number of twelfths"},
        {"X,Y,Q", "", "the character Q in it"},
        {"X,Y,", "", "an empty term"},
        {"X Y,Y,Z", "", "a term that is neither added nor taken away"},
        {"X,Y,Z+1/0", "", "a fraction without its divisor"},
        {"X,Y,Z-", "", "a sign with nothing after it"},
    };
    for (const auto& c : cases) {
        operation op;
        std::string why;
        const bool read = read_operation(c.text, op, why);
        EXPECT_EQ(read, !c.read.empty()) << c.text;
        if (read)
            EXPECT_EQ(text_of(op), c.read) << c.text;
        else
            EXPECT_EQ(why, c.why) << c.text;
    }
}

// Products, inverses and whole cells, on operations that the tables hold.
TEST(Symmetry, ComposesOperations) {
    const operation screw = of("-X,1/2+Y,1/2-Z");
    EXPECT_EQ(text_of(product(screw, screw)), "X,1+Y,Z");
    EXPECT_EQ(text_of(product(inverse(screw), screw)), "X,Y,Z");
    const operation four = of("3/4-Y,1/4+X,1/4+Z");
    EXPECT_EQ(text_of(inverse(four)), "-1/4+Y,3/4-X,-1/4+Z");
    EXPECT_EQ(text_of(product(four, of("X-Y,X,1/6+Z"))), "3/4-X,1/4+X-Y,5/12+Z");
    EXPECT_EQ(text_of(negated(screw)), "X,-1/2-Y,-1/2+Z");
    std::array<int, 3> cells = {};
    EXPECT_TRUE(same_but_cells(screw, of("-X,-1/2+Y,5/2-Z"), cells));
    EXPECT_EQ(cells, (std::array<int, 3>{0, -1, 2}));
    EXPECT_FALSE(same_but_cells(screw, of("-X,Y,1/2-Z"), cells));
    EXPECT_FALSE(same_but_cells(screw, of("X,1/2+Y,1/2-Z"), cells));
}

// Crystals' atom C(1,S,L,TX,TY,TZ) is R(sign(S) x) + t + c_L + T: a negative S inverts the atom
// before the operator, which moves the translation apart from GSAS's -(R x + t).
TEST(Symmetry, PlacesACrystalsAtomAsCrystalsDoes) {
    symmetry_list list;
    ASSERT_TRUE(crystals_space_group_list("I 41/a", 'b', list));
    EXPECT_EQ(text_of(crystals_operation(list, 2, 1, {0, 0, 0})), "3/4-Y,1/4+X,1/4+Z");
    EXPECT_EQ(text_of(crystals_operation(list, -2, 1, {0, 0, 0})), "3/4+Y,1/4-X,1/4-Z");
    EXPECT_EQ(text_of(crystals_operation(list, -2, 2, {1, 0, -1})), "9/4+Y,3/4-X,-1/4-Z");
    symmetry_list gsas;
    ASSERT_TRUE(gsas_space_group_list("I 41/a", gsas));
    // -(3/4-Y, 1/4+X, 1/4+Z) is 3/4+Y,1/4-X,1/4-Z less (3/2,1/2,1/2): the centring and a cell.
    gsas_fields fields;
    ASSERT_TRUE(gsas_fields_of(gsas, crystals_operation(list, -2, 1, {0, 0, 0}), fields));
    EXPECT_EQ(fields.symmetry, -2);
    EXPECT_EQ(fields.lattice, 1);
    EXPECT_EQ(fields.cells, (std::array<int, 3>{1, 0, 0}));
}

// Every symbol of the table that Crystals' own SPACEGROUP made gives its list exactly: its
// operators in Crystals' order, the centre, and the centring vectors in the order of L; and
// every symbol that Crystals refuses is none.
TEST(Symmetry, MakesCrystalsListOfEverySymbol) {
    const auto rows = space_group_rows("crystals-operators.tsv");
    ASSERT_EQ(rows.size(), 650u);
    for (const auto& row : rows) {
        const std::string& symbol = row.at("symbol");
        const char axis = row.at("axis") == "-" ? 'b' : row.at("axis")[0];
        symmetry_list list;
        ASSERT_TRUE(crystals_space_group_list(symbol, axis, list)) << symbol;
        std::vector<std::string> texts;
        for (const operation& op : list.operators) texts.push_back(text_of(op));
        EXPECT_EQ(texts, split_list(row.at("operators"))) << symbol << " on " << axis;
        EXPECT_EQ(list.centric, row.at("centric") == "YES") << symbol;
        const std::vector<operation> centring = operations_of(row.at("centring"));
        ASSERT_EQ(list.centring.size(), centring.size()) << symbol;
        for (std::size_t i = 0; i < centring.size(); ++i)
            EXPECT_EQ(list.centring[i],
                      (std::array<int, 3>{centring[i].translation[0], centring[i].translation[1],
                                          centring[i].translation[2]}))
                << symbol;
    }
    // In any letter case and spacing.
    symmetry_list list;
    ASSERT_TRUE(crystals_space_group_list("  p 21/C  ", 'b', list));
    EXPECT_EQ(text_of(list.operators[1]), "-X,1/2+Y,1/2-Z");
    const auto refused = space_group_rows("crystals-refused.tsv");
    ASSERT_EQ(refused.size(), 48u);
    for (const auto& row : refused) {
        const char axis = row.at("axis") == "-" ? 'b' : row.at("axis")[0];
        EXPECT_FALSE(crystals_space_group_list(row.at("symbol"), axis, list))
            << row.at("symbol") << " on " << axis;
    }
}

// Every symbol of the table that GSAS's EXPEDT printed gives its list exactly, in GSAS's order,
// read as GSAS reads the symbol: what follows its four parts is passed over.
TEST(Symmetry, MakesGsasListOfEverySymbol) {
    const auto rows = space_group_rows("gsas-operators.tsv");
    ASSERT_EQ(rows.size(), 551u);
    for (const auto& row : rows) {
        const std::string& symbol = row.at("symbol");
        symmetry_list list;
        ASSERT_TRUE(gsas_space_group_list(symbol, list)) << symbol;
        EXPECT_EQ(list.operators, operations_of(row.at("operators"))) << symbol;
        EXPECT_EQ(list.operators.size(), std::stoul(row.at("nops"))) << symbol;
        EXPECT_EQ(list.centric, row.at("centric") == "centric") << symbol;
        std::vector<std::array<int, 3>> centring = {{0, 0, 0}};
        if (row.at("centring") != "-")
            for (const operation& v : operations_of(row.at("centring")))
                centring.push_back({v.translation[0], v.translation[1], v.translation[2]});
        EXPECT_EQ(list.centring, centring) << symbol;
        // The multiplicity that EXPEDT gave: the whole group in one cell.
        EXPECT_EQ(group_of(list).size(), std::stoul(row.at("multiplicity"))) << symbol;
    }
    symmetry_list list, plain;
    ASSERT_TRUE(gsas_space_group_list("P n n n", plain));
    for (const char* symbol : {"P n n n :1", "P n n n Z", "p  N n n 1"}) {
        ASSERT_TRUE(gsas_space_group_list(symbol, list)) << symbol;
        EXPECT_EQ(list.operators, plain.operators) << symbol;
    }
    // Three parts are a symbol of their own, not the two of one with more after them.
    EXPECT_FALSE(gsas_space_group_list("P 21/c 1", list));
    for (const auto& row : space_group_rows("gsas-refused.tsv"))
        EXPECT_FALSE(gsas_space_group_list(row.at("symbol"), list)) << row.at("symbol");
}

// For each symbol in both tables the two programs make one group, operation for operation, and
// each table's group is one: closed under products and inverses. Different groups differ.
TEST(Symmetry, FindsTheSameGroupInBothPrograms) {
    std::set<std::string> gsas_symbols;
    for (const auto& row : space_group_rows("gsas-operators.tsv"))
        gsas_symbols.insert(row.at("symbol"));
    int compared = 0;
    for (const auto& row : space_group_rows("crystals-operators.tsv")) {
        const std::string& symbol = row.at("symbol");
        // GSAS takes a short monoclinic symbol on b alone.
        if (gsas_symbols.count(symbol) == 0 || (row.at("axis") != "-" && row.at("axis") != "b"))
            continue;
        symmetry_list crystals, gsas;
        ASSERT_TRUE(crystals_space_group_list(symbol, 'b', crystals));
        ASSERT_TRUE(gsas_space_group_list(symbol, gsas));
        const std::vector<operation> group = group_of(crystals);
        EXPECT_EQ(group, group_of(gsas)) << symbol;
        ++compared;
        const std::set<operation> members(group.begin(), group.end());
        for (const operation& a : group) {
            EXPECT_EQ(members.count(reduced(inverse(a))), 1u) << symbol;
            for (const operation& b : group)
                ASSERT_EQ(members.count(reduced(product(a, b))), 1u)
                    << symbol << ": " << text_of(a) << " after " << text_of(b);
        }
    }
    EXPECT_EQ(compared, 542);
    symmetry_list p3121, p3221;
    ASSERT_TRUE(crystals_space_group_list("P 31 2 1", 'b', p3121));
    ASSERT_TRUE(gsas_space_group_list("P 32 2 1", p3221));
    EXPECT_NE(group_of(p3121), group_of(p3221));
}

// Every operation of a GSAS group, in any cell, has one record's fields, which name it again.
TEST(Symmetry, NamesEachOperationByGsasFields) {
    for (const char* symbol : {"P n m a", "F d -3 m", "R -3 c", "I 41/a", "P 61 2 2", "I b 3"}) {
        symmetry_list gsas;
        ASSERT_TRUE(gsas_space_group_list(symbol, gsas));
        for (const operation& op : group_of(gsas)) {
            const operation moved = shifted(op, {12, -24, 0});
            gsas_fields fields;
            ASSERT_TRUE(gsas_fields_of(gsas, moved, fields)) << symbol << " " << text_of(op);
            EXPECT_TRUE(fields.symmetry > 0 || gsas.centric) << symbol;
            operation named;
            ASSERT_TRUE(gsas_operation(gsas, fields, named));
            EXPECT_EQ(named, moved) << symbol;
        }
        // An inversion where the group has no centre, an operator past the list and a
        // centring of none are no operation of the list.
        operation named;
        EXPECT_EQ(gsas_operation(gsas, {-1, 0, {}}, named), gsas.centric) << symbol;
        EXPECT_FALSE(
            gsas_operation(gsas, {static_cast<int>(gsas.operators.size()) + 1, 0, {}}, named));
        EXPECT_FALSE(gsas_operation(gsas, {0, 0, {}}, named));
        EXPECT_FALSE(gsas_operation(gsas, {1, static_cast<int>(gsas.centring.size()), {}}, named));
    }
}

} // namespace
} // namespace fenu
