// SPDX-License-Identifier: MIT
// Tests of the atoms read from a CIF.
#include "cif_atoms.hpp"
#include "error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility> // std::pair
#include <vector>

namespace fenu {
namespace {

// The labels of the atoms that `text` gives, or the failure's message.
std::pair<std::vector<std::string>, std::string> labels(const std::string& text, int block = 0) {
    std::vector<std::string> found;
    try {
        const atom_list atoms = read_cif_atoms(text, "zinc.cif", block, "gsas2");
        for (const listed_atom& atom : atoms.atoms) found.push_back(atom.label);
        // The place goes in last, behind the labels, so one comparison checks both the atoms and
        // the block they came from.
        found.push_back(atoms.place);
    } catch (const error& e) {
        // A failure gives an empty list beside its message, and a success an empty message, so a
        // test can tell the two apart by either half.
        return {{}, e.what()};
    }
    return {found, ""};
}

// The loop is left open at the end of the text: a row of three values appended to it becomes a
// fourth atom. The quotes around O(1) and O2 are CIF's own and no part of the labels.
const std::string zinc = "data_zinc\n_cell_length_a 10.2\nloop_\n_atom_site_label\n"
                         "_atom_site_type_symbol\n_atom_site_fract_x\nZn1 Zn 0.1\n'O(1)' O 0.2\n"
                         "\"O2\" O 0.3\n";
const std::string water = "data_water\nloop_\n_atom_site.label\n_atom_site.type_symbol\n"
                          "O1 O\nH11 H\n";

TEST(CifAtoms, ReadsTheLabelsAsTheFileSpellsThem) {
    if (!reads_cif()) GTEST_SKIP() << "fenu is built without gemmi's CIF reader";
    using labels_read = std::pair<std::vector<std::string>, std::string>;
    EXPECT_EQ(labels(zinc),
              (labels_read{{"Zn1", "O(1)", "O2", "data block zinc of zinc.cif"}, ""}));
    // The names of CIF 2.0 and DDLm, and a block that holds no atoms before it.
    EXPECT_EQ(labels("#\\#CIF_2.0\ndata_cell\n_cell_length_a 3\n" + water),
              (labels_read{{"O1", "H11", "data block water of zinc.cif"}, ""}));
    // With atoms in both blocks, 0 would be refused; 2 picks the second, water.
    EXPECT_EQ(labels(zinc + water, 2),
              (labels_read{{"O1", "H11", "data block water of zinc.cif"}, ""}));
}

TEST(CifAtoms, RefusesWhatNamesNoOneBlockOfAtoms) {
    if (!reads_cif()) GTEST_SKIP() << "fenu is built without gemmi's CIF reader";
    const std::string error = "Error reading zinc.cif: ";
    // In the fourth case ZN(1) has another spelling than Zn1, yet it must count as the same label,
    // letter case and parentheses aside.
    struct {
        std::string text;
        int block;
        std::string error;
    } cases[] = {
        {zinc + water, 0,
         error + "it holds atoms in data blocks 1 (data_zinc) and 2 (data_water); name one after "
                 "it, as in gsas2 zinc.cif 1."},
        {zinc + water, 3, error + "it holds atoms in 2 data blocks, and no data block 3."},
        {"data_cell\n_cell_length_a 3\n", 0, error + "it holds no atoms of any data block."},
        {zinc + "ZN(1) Zn 0.4\n", 0,
         error + "the atom ZN(1) of data block zinc of zinc.cif has the label of the atom Zn1, and "
                 "the restraints name atoms by label."},
    };
    for (const auto& c : cases) EXPECT_EQ(labels(c.text, c.block).second, c.error) << c.text;
    // A file that is no CIF, with the parser's reason.
    const std::string no_cif = labels("DIST 1.54,0.01 = C(1) TO C(2)\n").second;
    // Searching backwards from position 0 can match only at the very start, so this compares the
    // prefix and leaves the parser's own wording after the parenthesis open.
    EXPECT_EQ(no_cif.rfind(
                  error + "it is neither a GSAS experiment file nor a CIF that can be read (", 0),
              0u)
        << no_cif;
}

} // namespace
} // namespace fenu
