// The shape of the master tables: the widths and boundaries of the nine execution tables in
// both master tables, the degree-lowering sections, the random aux column, and the mapping
// between column enums, master indices and qualified column names. Part of the proof format.
// Constexpr except for the name look-ups; see table_column.h for the columns themselves.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "orvik_air/table/table_column.h"

namespace orvik_air::table {

// For k widths, the k + 1 running sums starting with 0: the boundaries of tables laid out
// side by side.
template <std::size_t K>
[[nodiscard]] constexpr std::array<std::size_t, K + 1> partial_sums(
    const std::array<std::size_t, K>& widths) {
  std::array<std::size_t, K + 1> sums{};
  for (std::size_t k = 0; k < K; ++k) sums[k + 1] = sums[k] + widths[k];
  return sums;
}

// Widths of the nine tables, in table order.
inline constexpr std::array<std::size_t, kNumTables> kMainWidths = {
    kColumnCount<ProgramMainColumn>,   kColumnCount<ProcessorMainColumn>,
    kColumnCount<OpStackMainColumn>,   kColumnCount<RamMainColumn>,
    kColumnCount<JumpStackMainColumn>, kColumnCount<HashMainColumn>,
    kColumnCount<CascadeMainColumn>,   kColumnCount<LookupMainColumn>,
    kColumnCount<U32MainColumn>};
inline constexpr std::array<std::size_t, kNumTables> kAuxWidths = {
    kColumnCount<ProgramAuxColumn>,   kColumnCount<ProcessorAuxColumn>,
    kColumnCount<OpStackAuxColumn>,   kColumnCount<RamAuxColumn>,
    kColumnCount<JumpStackAuxColumn>, kColumnCount<HashAuxColumn>,
    kColumnCount<CascadeAuxColumn>,   kColumnCount<LookupAuxColumn>,
    kColumnCount<U32AuxColumn>};
static_assert(kMainWidths == std::array<std::size_t, kNumTables>{7, 39, 4, 7, 5, 67, 6, 4, 10});
static_assert(kAuxWidths == std::array<std::size_t, kNumTables>{3, 11, 2, 6, 2, 20, 2, 2, 1});

// First column of each table, then the end of the last: main [0, 7, 46, 50, 57, 62, 129, 135,
// 139, 149], aux [0, 3, 14, 16, 22, 24, 44, 46, 48, 49].
inline constexpr std::array<std::size_t, kNumTables + 1> kMainBoundaries =
    partial_sums(kMainWidths);
inline constexpr std::array<std::size_t, kNumTables + 1> kAuxBoundaries = partial_sums(kAuxWidths);

// A half-open range [begin, end) of master columns.
struct ColumnRange {
  std::size_t begin;
  std::size_t end;
  [[nodiscard]] constexpr std::size_t size() const { return end - begin; }
  [[nodiscard]] constexpr bool contains(std::size_t c) const { return begin <= c && c < end; }
  friend constexpr bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

[[nodiscard]] constexpr ColumnRange main_columns_of(TableId t) {
  const auto i = static_cast<std::size_t>(t);
  return {kMainBoundaries[i], kMainBoundaries[i + 1]};
}
[[nodiscard]] constexpr ColumnRange aux_columns_of(TableId t) {
  const auto i = static_cast<std::size_t>(t);
  return {kAuxBoundaries[i], kAuxBoundaries[i + 1]};
}

// A section of derived degree-lowering columns, named <prefix>0, <prefix>1, ... left to right.
struct DegreeLoweringSection {
  std::string_view prefix;
  ColumnRange columns;
  // The master index of the section's column k. REQUIRES: k < columns.size().
  [[nodiscard]] constexpr std::size_t column(std::size_t k) const { return columns.begin + k; }
};

inline constexpr std::size_t kNumExecutionMainColumns = kMainBoundaries.back();  // 149
inline constexpr std::size_t kNumExecutionAuxColumns = kAuxBoundaries.back();    // 49

// Main columns from the same row (initial, consistency) or from rows i and i+1 (transition);
// aux columns from rows i and i+1 and the challenges. Each reads only columns to its left.
inline constexpr DegreeLoweringSection kMainInitialDegreeLowering = {
    "InitialDegreeLowering", {kNumExecutionMainColumns, kNumExecutionMainColumns + 2}};
inline constexpr DegreeLoweringSection kMainConsistencyDegreeLowering = {
    "ConsistencyDegreeLowering",
    {kMainInitialDegreeLowering.columns.end, kMainInitialDegreeLowering.columns.end + 18}};
inline constexpr DegreeLoweringSection kMainTransitionDegreeLowering = {
    "TransitionDegreeLowering",
    {kMainConsistencyDegreeLowering.columns.end, kMainConsistencyDegreeLowering.columns.end + 210}};
inline constexpr DegreeLoweringSection kAuxTransitionDegreeLowering = {
    "AuxTransitionDegreeLowering", {kNumExecutionAuxColumns, kNumExecutionAuxColumns + 38}};
inline constexpr std::array<DegreeLoweringSection, 3> kMainDegreeLoweringSections = {
    kMainInitialDegreeLowering, kMainConsistencyDegreeLowering, kMainTransitionDegreeLowering};

// All derived columns of each table: main 149..378, aux 49..86.
inline constexpr ColumnRange kMainDegreeLoweringColumns = {
    kMainInitialDegreeLowering.columns.begin, kMainTransitionDegreeLowering.columns.end};
inline constexpr ColumnRange kAuxDegreeLoweringColumns = kAuxTransitionDegreeLowering.columns;

// The aux column of uniformly random values, after the degree-lowering columns.
inline constexpr std::size_t kRandomizerColumn = kAuxDegreeLoweringColumns.end;  // 87
inline constexpr std::string_view kRandomizerColumnName = "RandomizerColumn";

inline constexpr std::size_t kNumMainColumns = kMainDegreeLoweringColumns.end;  // 379
inline constexpr std::size_t kNumAuxColumns = kRandomizerColumn + 1;            // 88
static_assert(kNumExecutionMainColumns == 149 && kMainDegreeLoweringColumns.size() == 230);
static_assert(kNumMainColumns == 379);
static_assert(kNumExecutionAuxColumns == 49 && kAuxDegreeLoweringColumns.size() == 38);
static_assert(kNumAuxColumns == 88);

// The master index of a main or aux column: its table's first column plus its local index.
template <MainColumn Column>
[[nodiscard]] constexpr std::size_t main_column(Column c) {
  return main_columns_of(ColumnTraits<Column>::kTable).begin + local_index(c);
}
template <AuxColumn Column>
[[nodiscard]] constexpr std::size_t aux_column(Column c) {
  return aux_columns_of(ColumnTraits<Column>::kTable).begin + local_index(c);
}

// The qualified name of a master column ("ProcessorTable.Clock"; degree-lowering columns are
// "DegreeLoweringTable.TransitionDegreeLowering7"; the random column is "RandomizerColumn").
// Panics "column index out of range" for column >= kNumMainColumns (kNumAuxColumns).
[[nodiscard]] std::string main_column_name(std::size_t column);
[[nodiscard]] std::string aux_column_name(std::size_t column);

// The master index of the column with this qualified name, as main_column_name and
// aux_column_name write it; nullopt for any other text.
[[nodiscard]] std::optional<std::size_t> find_main_column(std::string_view qualified_name);
[[nodiscard]] std::optional<std::size_t> find_aux_column(std::string_view qualified_name);

inline constexpr std::string_view kDegreeLoweringTableName = "DegreeLoweringTable";

}  // namespace orvik_air::table
