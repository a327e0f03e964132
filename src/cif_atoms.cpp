// SPDX-License-Identifier: MIT
// Reads the atoms of a structure from a CIF, with gemmi's CIF parser where fenu is built with it.
#include "cif_atoms.hpp"

#include "error.hpp"

#include <algorithm> // std::transform
#include <exception> // std::exception
#include <iterator>  // std::back_inserter
#include <vector>    // std::vector

#if FENU_HAVE_GEMMI
#include <gemmi/cif.hpp> // gemmi::cif::read_memory, gemmi::cif::as_string
#endif

namespace fenu {

#if FENU_HAVE_GEMMI

// Turns the text of a CIF into an atom_list, in a build with gemmi; without it, the second half of
// the file gives the same two functions, one answering false and the other failing. The text is
// parsed whole, the labels of each data block are gathered, and one block is chosen among those
// that have labels. Its labels then go one by one through add_atom, which also finds two that the
// restraints could not tell apart. Whatever goes wrong ends in fail with a message that names the
// file.
bool reads_cif() {
    return true;
}

namespace {

// The labels of `block`'s atoms, as they stand; none where it holds no atom list.
std::vector<std::string> labels_of(gemmi::cif::Block& block) {
    std::vector<std::string> labels;
    for (const char* tag : {"_atom_site_label", "_atom_site.label"}) {
        const gemmi::cif::Column column = block.find_values(tag);
        if (!column) continue;
        std::transform(column.begin(), column.end(), std::back_inserter(labels),
                       [](const std::string& value) { return gemmi::cif::as_string(value); });
        // The first tag found wins, so a block that has both spellings does not give its atoms
        // twice.
        break;
    }
    return labels;
}

} // namespace

atom_list read_cif_atoms(const std::string& text, const std::string& file_name, int block,
                         std::string_view format) {
    // Declared outside the try because the block names are read from it further down.
    gemmi::cif::Document document;
    try {
        document = gemmi::cif::read_memory(text.data(), text.size(), file_name.c_str());
    } catch (const std::exception& e) {
        fail("Error reading ", file_name,
             ": it is neither a GSAS experiment file nor a CIF that can be read (", shown(e.what()),
             ").");
    }
    // The blocks that hold atoms, by their place among those.
    std::vector<std::size_t> with_atoms;
    std::vector<std::vector<std::string>> labels;
    for (std::size_t b = 0; b < document.blocks.size(); ++b) {
        std::vector<std::string> block_labels = labels_of(document.blocks[b]);
        if (block_labels.empty()) continue;
        // Both vectors grow together, so one place indexes the two: with atoms only in the file's
        // second and third blocks, with_atoms is {1, 2}, and `block` 2 gives place 1, the third
        // block.
        with_atoms.push_back(b);
        labels.push_back(std::move(block_labels));
    }
    if (with_atoms.empty())
        fail("Error reading ", file_name, ": it holds no atoms of any data block.");
    auto block_name = [&](std::size_t place) {
        return cat(place + 1, " (data_", shown(document.blocks[with_atoms[place]].name), ")");
    };
    // Must come before the place is worked out, where 0 would quietly stand for the first block.
    // Three blocks are listed as "1 (data_a), 2 (data_b) and 3 (data_c)".
    if (block == 0 && with_atoms.size() > 1) {
        std::string listed;
        for (std::size_t place = 0; place < with_atoms.size(); ++place)
            listed += cat(place == 0                      ? ""
                          : place + 1 < with_atoms.size() ? ", "
                                                          : " and ",
                          block_name(place));
        fail("Error reading ", file_name, ": it holds atoms in data blocks ", listed,
             "; name one after it, as in ", format, " ", file_name, " 1.");
    }
    // A negative `block` wraps to a huge place, which the range check below refuses.
    const std::size_t place = block == 0 ? 0 : static_cast<std::size_t>(block - 1);
    if (place >= with_atoms.size())
        fail("Error reading ", file_name, ": it holds atoms in ", with_atoms.size(),
             with_atoms.size() == 1 ? " data block" : " data blocks", ", and no data block ", block,
             ".");
    atom_list list;
    list.file_name = file_name;
    list.phase = static_cast<int>(place) + 1;
    list.place =
        cat("data block ", shown(document.blocks[with_atoms[place]].name), " of ", file_name);
    for (std::size_t i = 0; i < labels[place].size(); ++i) {
        const std::string& label = labels[place][i];
        // A null return means the atom was added; otherwise `known` is the earlier atom with the
        // same key, so the message shows both spellings.
        if (const listed_atom* known = add_atom(list, {static_cast<int>(i) + 1, label}))
            fail("Error reading ", file_name, ": the atom ", shown(label), " of ", list.place,
                 " has the label of the atom ", shown(known->label),
                 ", and the restraints name atoms by label.");
    }
    return list;
}

#else

bool reads_cif() {
    return false;
}

atom_list read_cif_atoms(const std::string&, const std::string& file_name, int, std::string_view) {
    fail("Error reading ", file_name,
         ": it is no GSAS experiment file, and this fenu was built without the CIF reader; name "
         "the phase's experiment file, or build fenu with gemmi (Debian: gemmi-dev).");
}

#endif

} // namespace fenu
