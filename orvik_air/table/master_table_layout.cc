/*
 * Translates between master column indices and qualified names, in both directions, for the main
 * and the aux table. Each table is described by one constant layout, and the two directions read
 * the same layout, so a name written for an index is found again at that index. Both try the
 * execution tables first and the degree-lowering sections after them. The random aux column
 * belongs to neither group and is handled apart in each direction.
 */
#include "orvik_air/table/master_table_layout.h"

#include <charconv>
#include <span>
#include <system_error>

#include "lumera/panic.h"

namespace orvik_air::table {
namespace {

// One master table's columns: the nine tables' names, then the derived sections.
struct Layout {
  // The reference and the spans own nothing, so what they refer to must outlive the layout; here
  // it is all constants of static storage.
  const std::array<std::size_t, kNumTables + 1>& boundaries;
  std::array<std::span<const std::string_view>, kNumTables> names;
  std::span<const DegreeLoweringSection> sections;
  std::size_t n_columns;
};

// The column types must come in table order, since the result is indexed by the same t as the
// boundaries and table names.
template <typename... Columns>
constexpr std::array<std::span<const std::string_view>, kNumTables> names_of() {
  return {std::span<const std::string_view>(ColumnTraits<Columns>::kNames)...};
}

constexpr std::array kAuxSections = {kAuxTransitionDegreeLowering};

constexpr Layout kMainLayout = {kMainBoundaries,
                                names_of<ProgramMainColumn, ProcessorMainColumn, OpStackMainColumn,
                                         RamMainColumn, JumpStackMainColumn, HashMainColumn,
                                         CascadeMainColumn, LookupMainColumn, U32MainColumn>(),
                                kMainDegreeLoweringSections, kNumMainColumns};
constexpr Layout kAuxLayout = {
    kAuxBoundaries,
    names_of<ProgramAuxColumn, ProcessorAuxColumn, OpStackAuxColumn, RamAuxColumn,
             JumpStackAuxColumn, HashAuxColumn, CascadeAuxColumn, LookupAuxColumn, U32AuxColumn>(),
    kAuxSections, kNumAuxColumns};

std::string qualified(std::string_view table, std::string_view column) {
  std::string name(table);
  name += '.';
  name += column;
  return name;
}

std::string column_name(const Layout& layout, std::size_t column) {
  LUMERA_CHECK(column < layout.n_columns, "column index out of range");
  for (std::size_t t = 0; t < kNumTables; ++t) {
    // Boundaries ascend, so the first table whose end lies above the column holds it: main column
    // 50 is not below 50 but is below 57, giving table 3, local column 0.
    if (column < layout.boundaries[t + 1]) {
      return qualified(kTableNames[t], layout.names[t][column - layout.boundaries[t]]);
    }
  }
  for (const DegreeLoweringSection& s : layout.sections) {
    if (s.columns.contains(column)) {
      // Main column 176 lies in the section starting at 169, which gives the suffix 7.
      return qualified(kDegreeLoweringTableName,
                       std::string(s.prefix) + std::to_string(column - s.columns.begin));
    }
  }
  // Reached only for aux column 87, as the main sections run up to the last main column.
  return std::string(kRandomizerColumnName);
}

// The k of "<prefix>k" for a canonical decimal k (no sign, no leading zero but in "0").
std::optional<std::size_t> numbered(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::size_t k = 0;
  const char* const end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, k);
  // Parsing stops at the first non-digit, so "7x" leaves ptr short of end; a number too large for
  // size_t sets ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return k;
}

std::optional<std::size_t> find_column(const Layout& layout, std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view table = name.substr(0, dot);
  const std::string_view column = name.substr(dot + 1);
  for (std::size_t t = 0; t < kNumTables; ++t) {
    if (table != kTableNames[t]) continue;
    for (std::size_t c = 0; c < layout.names[t].size(); ++c) {
      if (layout.names[t][c] == column) return layout.boundaries[t] + c;
    }
    return std::nullopt;
  }
  if (table != kDegreeLoweringTableName) return std::nullopt;
  for (const DegreeLoweringSection& s : layout.sections) {
    const std::optional<std::size_t> k = numbered(column, s.prefix);
    // The section with two columns accepts suffixes 0 and 1; a 2 would otherwise name a column of
    // the next section.
    if (k && *k < s.columns.size()) return s.column(*k);
  }
  return std::nullopt;
}

}  // namespace

std::string main_column_name(std::size_t column) { return column_name(kMainLayout, column); }

std::string aux_column_name(std::size_t column) { return column_name(kAuxLayout, column); }

std::optional<std::size_t> find_main_column(std::string_view qualified_name) {
  return find_column(kMainLayout, qualified_name);
}

std::optional<std::size_t> find_aux_column(std::string_view qualified_name) {
  // This name has no dot, so find_column would reject it.
  if (qualified_name == kRandomizerColumnName) return kRandomizerColumn;
  return find_column(kAuxLayout, qualified_name);
}

}  // namespace orvik_air::table
