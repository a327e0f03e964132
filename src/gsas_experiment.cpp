// SPDX-License-Identifier: MIT
// Reads a GSAS experiment file: its records in either form, and the atoms of one phase.
#include "gsas_experiment.hpp"

#include "error.hpp"
#include "scan_rules.hpp"

#include <algorithm> // std::copy, std::fill, std::max, std::sort, std::stable_sort
#include <cstdint>   // std::int64_t, std::uint64_t
#include <cstring>   // std::memchr, std::memcpy, std::memcmp
#include <iterator>  // std::begin, std::end
#include <memory>    // std::unique_ptr
#include <streambuf> // std::streambuf
#include <string>    // std::string
#include <utility>   // std::move

namespace fenu {

namespace {

// What one read asks of the file: a 20 KB experiment file is one read.
constexpr std::size_t read_size = std::size_t{64} * 1024;

// A first line longer than this is no line but records without line ends.
constexpr std::size_t longest_first_line = 2 * record_size;

// Room for a read and what is kept before it: at most the start of a first line, or of a
// record or line of up to record_size columns and its line end, since the rest of a longer
// line is passed over.
constexpr std::size_t buffer_size = read_size + 2 * longest_first_line;

// Reading state of one pass over the records of an experiment file.
struct record_reader {
    record_reader(std::istream& in, std::string name)
        : input(in.rdbuf()), file_name(std::move(name)), buffer(new char[buffer_size]) {}

    std::streambuf* input;
    std::string file_name;
    // The bytes read, left uninitialised: a read fills what it takes.
    std::unique_ptr<char[]> buffer;
    std::size_t next = 0;   // the first byte of `buffer` not yet handed out
    std::size_t filled = 0; // one past the last byte read into `buffer`
    bool at_end = false;    // the input has nothing more to give
    bool started = false;   // the form of the file has been told
    // The file is 80-character records back to back, with no line ends, as GSAS wrote it on
    // UNIX: records are then named by their number rather than by line.
    bool fixed = false;
    std::int64_t count = 0;      // records handed back so far
    std::uint64_t read = 0;      // bytes read so far
    bool cut = false;            // the last record handed back is cut short
    std::size_t cut_columns = 0; // of a record without line ends, the columns it has
    std::size_t lf_free = 0;     // the bytes of `buffer` before this hold no line feed
    std::string long_line;       // the first columns of a line that ran past what was read
};

// "line N" or "record N": where the record numbered `number` stands, as a message names it.
std::string record_place(const record_reader& reader, std::int64_t number) {
    return cat(reader.fixed ? "record " : "line ", number);
}

// Reads more of the file after what is not yet handed out, or learns that it has ended.
void refill(record_reader& reader) {
    char* buffer = reader.buffer.get();
    const std::size_t kept = reader.filled - reader.next;
    std::copy(buffer + reader.next, buffer + reader.filled, buffer);
    reader.lf_free = reader.lf_free > reader.next ? reader.lf_free - reader.next : 0;
    reader.next = 0;
    reader.filled = kept;
    std::streamsize got = 0;
    try {
        got = reader.input->sgetn(buffer + kept, static_cast<std::streamsize>(read_size));
    } catch (const read_error&) {
        fail("Error reading ", reader.file_name, " after ", record_place(reader, reader.count),
             ".");
    }
    if (got <= 0) {
        reader.at_end = true;
        return;
    }
    reader.filled += static_cast<std::size_t>(got);
    reader.read += static_cast<std::uint64_t>(got);
    // A stream without end, or a file that is no experiment file, is not held.
    if (reader.read > max_experiment_size)
        fail("Error reading ", reader.file_name,
             ": it is larger than 1 GiB, which no experiment file is.");
}

// The offset, from the first byte not yet handed out, of the first line end after it, LF or
// CR, or the count of those bytes when they hold none. An LF is looked for only past
// `lf_free`, up to which the buffer holds none, so that a file of CR line ends is searched for
// one once a read, not once a line.
std::size_t line_end(record_reader& reader) {
    const char* buffer = reader.buffer.get();
    std::size_t end = reader.filled;
    if (reader.lf_free < reader.filled) {
        const std::size_t from = std::max(reader.next, reader.lf_free);
        if (const void* lf = std::memchr(buffer + from, '\n', reader.filled - from))
            end = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer);
        else
            reader.lf_free = reader.filled;
    }
    if (const void* cr = std::memchr(buffer + reader.next, '\r', end - reader.next))
        end = static_cast<std::size_t>(static_cast<const char*>(cr) - buffer);
    return end - reader.next;
}

// `record` without the spaces and tabs at its end. A record is padded with spaces to its 80
// columns: eight of them are passed over at once, and then what ends the last eight bytes.
std::string_view without_trailing_blanks_of_record(std::string_view record) {
    constexpr std::uint64_t spaces = 0x2020202020202020;
    while (record.size() >= sizeof spaces) {
        std::uint64_t last = 0;
        std::memcpy(&last, record.data() + record.size() - sizeof last, sizeof last);
        const std::uint64_t others = last ^ spaces; // the bytes that are no space
        if (others == 0) {
            record.remove_suffix(sizeof last);
            continue;
        }
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The spaces after the last byte that is none, the record's last byte the top one.
        record.remove_suffix(static_cast<std::size_t>(__builtin_clzll(others)) / 8);
#endif
        break;
    }
    return without_trailing_blanks(record);
}

// True when `record` holds `text` from its column `at` + 1 on: one comparison of fixed size.
template <std::size_t size>
bool holds(std::string_view record, std::size_t at, const char (&text)[size]) {
    return record.size() >= at + size - 1 && std::memcmp(record.data() + at, text, size - 1) == 0;
}

std::string_view unread(const record_reader& reader) {
    return std::string_view(reader.buffer.get() + reader.next, reader.filled - reader.next);
}

// Tells the file's form from its first line.
void read_start(record_reader& reader) {
    reader.started = true;
    while (!reader.at_end && line_end(reader) == unread(reader).size() &&
           unread(reader).size() <= longest_first_line)
        refill(reader);
    // A file of two records without line ends is too short to tell by its first line.
    const std::size_t end = line_end(reader);
    reader.fixed = end > longest_first_line ||
                   (reader.at_end && end == unread(reader).size() && end == longest_first_line);
}

// Fails for a file whose last record is cut short, as one copied in part, or still being
// written, is.
[[noreturn]] void fail_cut_short(const record_reader& reader) {
    fail("Error reading ", reader.file_name, ": it ends in the middle of ",
         record_place(reader, reader.count), " (",
         reader.fixed ? cat(reader.cut_columns, " of its 80 columns")
                      : std::string("no line end after it"),
         "), as a file copied in part or still being written does; name a whole experiment file.");
}

// True when `text`, all that is left at the end of the file, is an end-of-file mark that MS-DOS
// editors put there: nothing of a record.
bool is_end_of_file_mark(std::string_view text) {
    return text == "\x1A";
}

// The next record of a file of records without line ends.
bool next_fixed_record(record_reader& reader, std::string_view& record) {
    while (!reader.at_end && unread(reader).size() < record_size) refill(reader);
    record = unread(reader).substr(0, record_size);
    reader.next += record.size();
    // A line end after the last record is none of its columns: an editor that saves the file
    // may have cut the record's blanks too.
    const std::size_t size = record.size();
    while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
        record.remove_suffix(1);
    if (record.empty()) return !unread(reader).empty();
    reader.cut = size < record_size && size == record.size() && !is_end_of_file_mark(record);
    reader.cut_columns = size;
    return true;
}

// The next line, up to its first record_size columns.
bool next_line_record(record_reader& reader, std::string_view& record) {
    bool long_line = false; // the line's columns are in `long_line`, and the rest is passed over
    for (;;) {
        const std::string_view text = unread(reader);
        const std::size_t end = line_end(reader);
        // A CR is a whole line end once the byte after it, an LF or not, has been read.
        if (end < text.size() && (text[end] == '\n' || end + 1 < text.size() || reader.at_end)) {
            record = long_line ? std::string_view(reader.long_line) : text.substr(0, end);
            reader.next +=
                end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
            break;
        }
        if (reader.at_end) { // a last line without a line end, or nothing at all
            if ((text.empty() && !long_line) || is_end_of_file_mark(text)) return false;
            record = long_line ? std::string_view(reader.long_line) : text;
            reader.next += text.size();
            reader.cut = true;
            break;
        }
        if (!long_line && end > record_size) {
            reader.long_line.assign(text.substr(0, record_size));
            long_line = true;
        }
        if (long_line) reader.next += end; // nothing more of it is kept
        refill(reader);
    }
    record = record.substr(0, record_size);
    return true;
}

// Hands back the next record in `record`, up to its first record_size columns, without the
// blanks at its right; false at the end of the file. `record` is valid until the next call.
// A last record that the file cuts short is handed back too, with `cut` set.
bool next_record(record_reader& reader, std::string_view& record) {
    if (!reader.started) read_start(reader);
    if (!(reader.fixed ? next_fixed_record(reader, record) : next_line_record(reader, record)))
        return false;
    record = without_trailing_blanks_of_record(record);
    ++reader.count;
    // A file of records back to back holds no line end: one within a record's columns tells a
    // file of lines whose first line is long, whose records would be cut across its lines.
    if (reader.fixed && record.find_first_of("\r\n") != std::string_view::npos)
        fail("Error reading ", reader.file_name, " on ", record_place(reader, reader.count),
             ": it holds a line end within its 80 columns, and a file of records without line "
             "ends holds none; save the experiment file again from GSAS or EXPGUI.");
    return true;
}

// An atom record of a phase, as it stands in the file.
struct atom_record {
    std::int64_t place = 0; // the record's number
    char number[3] = {};    // columns 9-11
    char label[8] = {};     // columns 63-70
    int value = 0;          // the atom's number, once read
};

std::string_view number_text(const atom_record& atom) {
    return trimmed(std::string_view(atom.number, sizeof atom.number));
}

std::string_view label_text(const atom_record& atom) {
    return trimmed(std::string_view(atom.label, sizeof atom.label));
}

// The number of an atom record: 1 to 999, or -1.
int atom_number(std::string_view text) {
    const int value = text.empty() ? -1 : integer_field(text);
    return value >= 1 ? value : -1;
}

// What the flags of " EXPR NPHAS" say of a phase.
enum class phase_use { unknown, unused, nuclear, macromolecular };

// Everything of the file that the atom list needs, gathered record by record.
struct atom_list_reading {
    int phase = 0;                      // the phase named, or 0
    phase_use use[10] = {};             // by phase, from NPHAS
    std::int64_t atom_records[10] = {}; // by phase, atom records seen
    int natom[10] = {};                 // by phase: NATOM, or -1 before it is read
    std::int64_t natom_place[10] = {};
    std::string space_group[10]; // by phase, from SG SYM
    int atoms_phase = 0;         // the phase whose records `atoms` holds, or 0
    std::vector<atom_record> atoms;
};

// Whether the records of phase `p` may be among those converted.
bool may_count(const atom_list_reading& reading, int p) {
    const phase_use use = reading.use[p];
    return use == phase_use::unknown || use == phase_use::nuclear;
}

[[noreturn]] void fail_on_record(const record_reader& reader, std::int64_t place,
                                 std::string_view why) {
    fail("Error reading ", reader.file_name, " on ", record_place(reader, place), ": ", why, ".");
}

// Reads the flags of the NPHAS record: 0 not in use, 1 to 3 nuclear or magnetic, 4
// macromolecular, for phases 1 to 9 in columns 13-57.
void read_phase_flags(const record_reader& reader, std::string_view record,
                      atom_list_reading& reading) {
    for (int p = 1; p <= 9; ++p) {
        const std::string_view field = record_columns(record, 13 + 5 * std::size_t(p - 1), 5);
        const int flag = integer_field(field);
        if (flag < 0 || flag > 4)
            fail_on_record(reader, reader.count,
                           cat("the flag \"", shown(trimmed(field)), "\" of phase ", p,
                               " is no number from 0 to 4"));
        reading.use[p] = flag == 0   ? phase_use::unused
                         : flag == 4 ? phase_use::macromolecular
                                     : phase_use::nuclear;
    }
}

// Takes what the atom list needs of `record`.
void take_record(const record_reader& reader, std::string_view record, atom_list_reading& reading) {
    if (!holds(record, 0, "CRS") || record.size() < 12 || record[3] < '1' || record[3] > '9') {
        if (holds(record, 0, " EXPR NPHAS ")) read_phase_flags(reader, record, reading);
        return;
    }
    const int p = record[3] - '0';
    if (holds(record, 4, "   NATOM")) {
        const std::string_view field = record_columns(record, 13, 5);
        reading.natom[p] = integer_field(field);
        reading.natom_place[p] = reader.count;
        if (reading.natom[p] < 0)
            fail_on_record(reader, reader.count,
                           cat("the atom count \"", shown(trimmed(field)), "\" is no number"));
        return;
    }
    if (holds(record, 4, "  SG SYM")) {
        reading.space_group[p] = std::string(trimmed(record.substr(12)));
        return;
    }
    // An atom's first record; its others (B, C, ...) and the phase's other records have other
    // keys.
    if (!holds(record, 4, "  AT") || record[11] != 'A') return;
    ++reading.atom_records[p];
    if (!may_count(reading, p)) return;
    if (reading.phase != 0 ? p != reading.phase
                           : reading.atoms_phase != 0 && reading.atoms_phase != p)
        return;
    reading.atoms_phase = p;
    atom_record atom;
    atom.place = reader.count;
    const std::string_view number = record.substr(8, 3);
    std::copy(number.begin(), number.end(), atom.number);
    const std::string_view label = record_columns(record, 63, 8);
    std::fill(std::copy(label.begin(), label.end(), atom.label), std::end(atom.label), ' ');
    // Room for the phase's atoms, numbered 1 to 999, at once, rather than as they come.
    if (reading.atoms.empty()) reading.atoms.reserve(999);
    reading.atoms.push_back(atom);
}

// "1, 2 and 3".
std::string listed(const std::vector<int>& phases) {
    std::string list;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        if (i > 0) list += i + 1 < phases.size() ? ", " : " and ";
        list += std::to_string(phases[i]);
    }
    return list;
}

bool has_atoms(const atom_list_reading& reading, int p) {
    return reading.atom_records[p] > 0 && reading.natom[p] != 0;
}

// The phase to take, once the whole file has been read.
int chosen_phase(const atom_list_reading& reading, const std::string& file_name,
                 std::string_view format) {
    auto refuse_unusable = [&](int p) {
        if (reading.use[p] == phase_use::unused)
            fail("Error: phase ", p, " of ", file_name, " is not in use.");
        if (reading.use[p] == phase_use::macromolecular)
            fail("Error: phase ", p, " of ", file_name,
                 " is macromolecular, and fenu numbers the atoms of other phases only.");
    };
    if (reading.phase != 0) {
        refuse_unusable(reading.phase);
        if (!has_atoms(reading, reading.phase))
            fail("Error reading ", file_name, ": it holds no atoms of phase ", reading.phase, ".");
        return reading.phase;
    }
    std::vector<int> phases;
    for (int p = 1; p <= 9; ++p)
        if (has_atoms(reading, p) && may_count(reading, p)) phases.push_back(p);
    if (phases.empty()) {
        for (int p = 1; p <= 9; ++p)
            if (reading.use[p] == phase_use::macromolecular) refuse_unusable(p);
        fail("Error reading ", file_name, ": it holds no atoms of any phase.");
    }
    // The only phase is the one held, but where an NPHAS record after the atoms turned off
    // the one held first.
    if (phases.size() == 1 && phases[0] == reading.atoms_phase) return phases[0];
    fail("Error reading ", file_name, ": it holds atoms of phase", phases.size() > 1 ? "s " : " ",
         listed(phases), "; name one after it, as in ", format, " ", file_name, " ", phases[0],
         ".");
}

// The phase's atoms: the NATOM lowest-numbered records, in the file's order. Fails when the
// phase holds fewer than NATOM, as a file cut short does.
std::vector<atom_record> counted_atoms(const record_reader& reader, atom_list_reading& reading,
                                       int p) {
    std::vector<atom_record> atoms = std::move(reading.atoms);
    for (atom_record& atom : atoms) {
        atom.value = atom_number(number_text(atom));
        if (atom.value < 0)
            fail_on_record(reader, atom.place,
                           cat("the atom number \"", shown(number_text(atom)),
                               "\" is no number from 1 to 999"));
    }
    if (reading.natom[p] < 0) return atoms;
    const auto natom = static_cast<std::size_t>(reading.natom[p]);
    if (natom > atoms.size())
        fail_on_record(reader, reading.natom_place[p],
                       cat("phase ", p, " counts ", natom, " atoms, and the file holds ",
                           atoms.size(), " of them; it may be cut short"));
    std::stable_sort(atoms.begin(), atoms.end(),
                     [](const atom_record& a, const atom_record& b) { return a.value < b.value; });
    // A record past NATOM with the number of the last atom counted is a second atom of it.
    std::size_t kept = natom;
    while (kept < atoms.size() && kept > 0 && atoms[kept].value == atoms[kept - 1].value) ++kept;
    atoms.resize(kept);
    std::sort(atoms.begin(), atoms.end(),
              [](const atom_record& a, const atom_record& b) { return a.place < b.place; });
    return atoms;
}

// The atom list of the phase's atom records.
atom_list list_of(const record_reader& reader, const std::vector<atom_record>& atoms, int phase) {
    atom_list list;
    list.file_name = reader.file_name;
    list.phase = phase;
    list.place = cat("phase ", phase, " of ", reader.file_name);
    // The place of each atom, by its number, from 1 to 999.
    int largest = 0;
    for (const atom_record& atom : atoms) largest = std::max(largest, atom.value);
    std::vector<std::int64_t> place_of_number(static_cast<std::size_t>(largest) + 1);
    list.atoms.reserve(atoms.size());
    for (const atom_record& atom : atoms) {
        const std::string_view label = label_text(atom);
        auto name = [&] { return label.empty() ? std::string("without a label") : shown(label); };
        std::int64_t& place = place_of_number[static_cast<std::size_t>(atom.value)];
        if (place != 0)
            fail_on_record(reader, atom.place,
                           cat("the atom ", name(), " has the number ", atom.value,
                               " of the atom on ", record_place(reader, place)));
        place = atom.place;
        if (label.empty()) continue; // no atom of the restraints can name it
        if (const listed_atom* known = add_atom(list, {atom.value, std::string(label)}))
            fail_on_record(
                reader, atom.place,
                cat("the atom ", name(), " has the label of the atom on ",
                    record_place(reader, place_of_number[static_cast<std::size_t>(known->number)]),
                    ", and the restraints name atoms by label"));
    }
    return list;
}

} // namespace

std::string_view record_columns(std::string_view record, std::size_t first, std::size_t width) {
    return first - 1 < record.size() ? record.substr(first - 1, width) : std::string_view();
}

int integer_field(std::string_view field) {
    field = trimmed(field);
    if (field.size() > 5) return -1;
    int value = 0;
    for (char c : field) {
        if (!is_digit(c)) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

gsas_experiment read_gsas_experiment(std::istream& in, const std::string& file_name, int phase,
                                     std::string_view format, bool keep_records) {
    record_reader reader(in, file_name);
    atom_list_reading reading;
    reading.phase = phase;
    std::fill(std::begin(reading.natom), std::end(reading.natom), -1);
    gsas_experiment experiment;
    std::string_view record;
    if (!next_record(reader, record) || !holds(record, 0, "     VERSION"))
        fail("Error reading ", file_name, ": it is no GSAS experiment file.");
    do {
        if (reader.cut) fail_cut_short(reader);
        if (keep_records) {
            experiment.records.text += record;
            experiment.records.ends.push_back(
                static_cast<std::uint32_t>(experiment.records.text.size()));
        }
        take_record(reader, record, reading);
    } while (next_record(reader, record));

    const int chosen = chosen_phase(reading, file_name, format);
    experiment.atoms = list_of(reader, counted_atoms(reader, reading, chosen), chosen);
    experiment.space_group = std::move(reading.space_group[chosen]);
    return experiment;
}

} // namespace fenu
