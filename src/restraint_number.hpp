// A distance or a tolerance as the reader hands it to the writers of both output forms.
#pragma once

#include <cstdint> // std::uint64_t

namespace fenu {

/// A distance or a tolerance as read. A number whose text is its digits times 10^k, k from -6 to
/// 0 (1.520, 15e-1, 7), below 2^32 in size, is also held as its exact count of millionths: the
/// digits that printf's "%f" writes for its value, since the value lies within half a unit of
/// the last place of them.
struct restraint_number {
    double value = 0;
    bool exact = false;           ///< `millionths` holds the number
    std::uint64_t millionths = 0; ///< of its size; the sign is that of `value`
};

} // namespace fenu
