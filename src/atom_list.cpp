// SPDX-License-Identifier: MIT
// The atoms of one phase, found by label.
#include "atom_list.hpp"

#include "error.hpp"
#include "scan_rules.hpp" // c_upper

#include <array> // std::array

namespace fenu {

namespace {

// A label's key: its characters but the parentheses, in upper case. Up to 8 of them, none a NUL,
// are packed into `packed`, the first in the lowest byte; a longer key is `text`.
struct label_key {
    std::uint64_t packed = 0;
    std::size_t size = 0;
    bool is_short = true;
    std::string text;
};

void add_to_key(label_key& key, std::string_view part) {
    for (char c : part) {
        if (c == '(' || c == ')') continue;
        c = c_upper(c);
        if (key.is_short && (key.size == 8 || c == '\0')) {
            key.is_short = false;
            for (std::size_t i = 0; i < key.size; ++i)
                key.text += static_cast<char>(key.packed >> (8 * i));
        }
        if (key.is_short)
            key.packed |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * key.size);
        else
            key.text += c;
        ++key.size;
    }
}

// Each character as a key holds it, in upper case; 0 for a parenthesis and for NUL, which a
// short key does not hold as it stands.
constexpr auto key_chars = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 1; c < 256; ++c)
        table[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    table['('] = table[')'] = 0;
    return table;
}();

const listed_atom* find_by_key(const atom_list& list, const label_key& key) {
    // An empty key, which packs to 0, the mark of an empty slot, is a long one.
    if (key.is_short && key.size != 0) {
        const std::uint32_t* place = find_packed(list.short_keys, key.packed);
        return place == nullptr ? nullptr : &list.atoms[*place];
    }
    const auto found = list.long_keys.find(key.text);
    return found == list.long_keys.end() ? nullptr : &list.atoms[found->second];
}

} // namespace

void add_packed(packed_table& table, std::uint64_t key, std::uint32_t place) {
    if (2 * (table.count + 1) > table.keys.size()) {
        packed_table larger;
        larger.keys.assign(2 * table.keys.size(), 0);
        larger.places.assign(2 * table.keys.size(), 0);
        for (std::size_t i = 0; i < table.keys.size(); ++i)
            if (table.keys[i] != 0) add_packed(larger, table.keys[i], table.places[i]);
        table = std::move(larger);
    }
    const std::size_t mask = table.keys.size() - 1;
    std::size_t slot = (key * 0x9E3779B97F4A7C15u) >> 40 & mask;
    while (table.keys[slot] != 0) slot = (slot + 1) & mask;
    table.keys[slot] = key;
    table.places[slot] = place;
    ++table.count;
}

const listed_atom* add_atom(atom_list& list, listed_atom atom) {
    label_key key;
    add_to_key(key, atom.label);
    if (const listed_atom* known = find_by_key(list, key)) return known;
    const auto place = static_cast<std::uint32_t>(list.atoms.size());
    if (key.is_short && key.size != 0)
        add_packed(list.short_keys, key.packed, place);
    else
        list.long_keys.emplace(std::move(key.text), place);
    list.atoms.push_back(std::move(atom));
    return nullptr;
}

const listed_atom* find_atom(const atom_list& list, std::string_view element,
                             std::string_view serial) {
    // performance-critical (bench/README.md): a label of up to 8 characters, as the restraints'
    // words are, with no parenthesis or NUL (which the general way below takes), packed straight
    // into its key: one look-up a word and no string.
    if (element.size() + serial.size() <= 8) {
        std::uint64_t packed = 0;
        unsigned shift = 0;
        bool plain = true;
        for (const std::string_view part : {element, serial})
            for (const char c : part) {
                const unsigned char key_char = key_chars[static_cast<unsigned char>(c)];
                plain &= key_char != 0;
                packed |= std::uint64_t{key_char} << shift;
                shift += 8;
            }
        if (plain) {
            const std::uint32_t* place = find_packed(list.short_keys, packed);
            return place == nullptr ? nullptr : &list.atoms[*place];
        }
    }
    label_key key;
    add_to_key(key, element);
    add_to_key(key, serial);
    return find_by_key(list, key);
}

std::string name_of(const atom_name& atom) {
    return cat(shown(atom.element), '(', shown(atom.serial), ')');
}

listed_pair atoms_of_pair(const atom_list& list, const dist_restraint& restraint,
                          std::string_view what, bool same_allowed) {
    const listed_pair pair = {find_atom(list, restraint.first.element, restraint.first.serial),
                              find_atom(list, restraint.second.element, restraint.second.serial)};
    if (pair.first == nullptr && pair.second == nullptr)
        fail_on_line(what, restraint.line_number,
                     cat(name_of(restraint.first), " and ", name_of(restraint.second),
                         " are not in ", list.place));
    for (const auto& [found, atom] :
         {std::pair{pair.first, &restraint.first}, std::pair{pair.second, &restraint.second}})
        if (found == nullptr)
            fail_on_line(what, atom->line_number, cat(name_of(*atom), " is not in ", list.place));
    if (pair.first == pair.second && !same_allowed)
        fail_on_line(what, restraint.line_number,
                     cat(name_of(restraint.first), " and ", name_of(restraint.second),
                         " are one atom, number ", pair.first->number, " of ", list.place));
    return pair;
}

listed_triple atoms_of_triple(const atom_list& list, const dist_restraint& restraint,
                              std::string_view what) {
    const atom_name* names[3] = {&restraint.first, &restraint.second, &restraint.third};
    listed_triple found = {};
    std::vector<const atom_name*> missing;
    for (std::size_t i = 0; i < 3; ++i) {
        found[i] = find_atom(list, names[i]->element, names[i]->serial);
        if (found[i] == nullptr) missing.push_back(names[i]);
    }
    if (!missing.empty()) {
        std::string named = name_of(*missing[0]);
        for (std::size_t i = 1; i < missing.size(); ++i)
            named += cat(i + 1 < missing.size() ? ", " : " and ", name_of(*missing[i]));
        fail_on_line(what, missing.size() == 1 ? missing[0]->line_number : restraint.line_number,
                     cat(named, missing.size() == 1 ? " is not in " : " are not in ", list.place));
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = i + 1; j < 3; ++j)
            if (found[i] == found[j])
                fail_on_line(what, restraint.line_number,
                             cat(name_of(*names[i]), " and ", name_of(*names[j]),
                                 " are one atom, number ", found[i]->number, " of ", list.place,
                                 ", and an angle has three"));
    return found;
}

} // namespace fenu
