// SPDX-License-Identifier: MIT
// The operator lists of tests/space-groups, as Crystals and GSAS themselves make them, for the
// tests of fenu's own.
#pragma once

#include "symmetry.hpp" // read_operation, operation

#include <fstream> // std::ifstream
#include <map>     // std::map
#include <sstream> // std::stringstream
#include <string>  // std::string, std::getline
#include <vector>  // std::vector

namespace fenu::test {

/// The rows of a table of tests/space-groups, each a map from its column's name to its text.
inline std::vector<std::map<std::string, std::string>> space_group_rows(const std::string& file) {
    std::ifstream in(std::string(FENU_TEST_DATA) + "/space-groups/" + file);
    std::vector<std::map<std::string, std::string>> rows;
    std::string line;
    std::vector<std::string> head;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        if (head.empty()) {
            head = cells;
            continue;
        }
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < head.size() && i < cells.size(); ++i) row[head[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

/// The ';'-joined texts of `joined`, one by one.
inline std::vector<std::string> split_list(const std::string& joined) {
    std::vector<std::string> parts;
    std::stringstream in(joined);
    for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
    return parts;
}

/// The operations of `joined`, a ';'-joined list of a table; vectors "1/2,0,1/2" read as the
/// translations of operations.
inline std::vector<operation> operations_of(const std::string& joined) {
    std::vector<operation> ops;
    for (const std::string& text : split_list(joined)) {
        operation op;
        std::string why;
        if (read_operation(text, op, why)) ops.push_back(op);
    }
    return ops;
}

/// GSAS's list for `symbol`, from the table that EXPEDT printed: the operators, the centre, and
/// the centring vectors with the zero vector first.
inline symmetry_list gsas_table_list(const std::string& symbol) {
    symmetry_list list;
    for (const auto& row : space_group_rows("gsas-operators.tsv")) {
        if (row.at("symbol") != symbol) continue;
        list.name = symbol;
        list.operators = operations_of(row.at("operators"));
        list.centric = row.at("centric") == "centric";
        if (row.at("centring") != "-")
            for (const operation& v : operations_of(row.at("centring")))
                list.centring.push_back({v.translation[0], v.translation[1], v.translation[2]});
    }
    return list;
}

} // namespace fenu::test
