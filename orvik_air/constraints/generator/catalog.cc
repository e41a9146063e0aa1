// The generator's view of the column map: built from the layout's constexpr column lists, so
// the source's names bind to the same indices as the tables'; opcodes come from the instruction
// set's table and hash-table modes from the enum the hash table's fill writes.
#include "orvik_air/constraints/generator/catalog.h"

#include "orvik_air/challenge_id/challenge_id.h"
#include "orvik_air/table/master_table_layout.h"
#include "orvik_air/table/table_column.h"
#include "orvik_isa/instruction/instruction.h"

namespace orvik_air::constraints::generator {
namespace {

using ColumnMap = std::map<std::pair<std::string, std::string>, Column>;

// Adds every column of one table enum. Position i in the enum becomes range.begin + i in the
// master table, so a table that begins at 7 has its third column at 9.
template <typename Enum>
void add_table_columns(ColumnMap& map) {
  using Traits = table::ColumnTraits<Enum>;
  const bool aux = Traits::kKind == table::ColumnKind::Aux;
  const table::ColumnRange range =
      aux ? table::aux_columns_of(Traits::kTable) : table::main_columns_of(Traits::kTable);
  const std::string name(table::table_name(Traits::kTable));
  for (size_t i = 0; i < Traits::kCount; ++i) {
    // The key does not say whether a column is main or aux; the flag in the value does. A repeated
    // key would silently replace the earlier entry, so names must differ within a table, across
    // both kinds.
    map[{name, std::string(Traits::kNames[i])}] = Column{aux, static_cast<int>(range.begin + i)};
  }
}

// Names the columns of a section prefix0, prefix1 and so on, under one table name shared by all
// sections. The prefixes therefore have to keep the sections apart.
void add_section(ColumnMap& map, const table::DegreeLoweringSection& section, bool aux) {
  const std::string name(table::kDegreeLoweringTableName);
  for (size_t k = 0; k < section.columns.size(); ++k) {
    map[{name, std::string(section.prefix) + std::to_string(k)}] =
        Column{aux, static_cast<int>(section.column(k))};
  }
}

}  // namespace

// Fills the four maps once; the lookups below are const and do not add to them. A new table enum
// has to be listed here before constraint sources can name its columns.
ColumnCatalog::ColumnCatalog() {
  using namespace table;
  add_table_columns<ProgramMainColumn>(columns_);
  add_table_columns<ProgramAuxColumn>(columns_);
  add_table_columns<ProcessorMainColumn>(columns_);
  add_table_columns<ProcessorAuxColumn>(columns_);
  add_table_columns<OpStackMainColumn>(columns_);
  add_table_columns<OpStackAuxColumn>(columns_);
  add_table_columns<RamMainColumn>(columns_);
  add_table_columns<RamAuxColumn>(columns_);
  add_table_columns<JumpStackMainColumn>(columns_);
  add_table_columns<JumpStackAuxColumn>(columns_);
  add_table_columns<HashMainColumn>(columns_);
  add_table_columns<HashAuxColumn>(columns_);
  add_table_columns<CascadeMainColumn>(columns_);
  add_table_columns<CascadeAuxColumn>(columns_);
  add_table_columns<LookupMainColumn>(columns_);
  add_table_columns<LookupAuxColumn>(columns_);
  add_table_columns<U32MainColumn>(columns_);
  add_table_columns<U32AuxColumn>(columns_);
  for (const DegreeLoweringSection& s : kMainDegreeLoweringSections)
    add_section(columns_, s, false);
  add_section(columns_, kAuxTransitionDegreeLowering, true);
  // A challenge's number is its position in kChallengeNames.
  for (size_t i = 0; i < challenge_id::kNumChallenges; ++i) {
    challenges_[std::string(challenge_id::kChallengeNames[i])] = static_cast<int>(i);
  }
  for (const orvik_isa::instruction::InstructionInfo& info :
       orvik_isa::instruction::kInstructionInfo) {
    opcodes_[std::string(info.mnemonic)] = info.opcode;
  }
  // The mode's value is its position in the name list, so that list must keep the order of the
  // modes' numbers.
  for (size_t m = 0; m < kHashTableModeNames.size(); ++m) {
    hash_table_modes_[std::string(kHashTableModeNames[m])] = m;
  }
}

std::optional<Column> ColumnCatalog::column(const std::string& table,
                                            const std::string& name) const {
  // Uses find, as operator[] would insert a missing key. Nothing is retried under another table
  // here; the search for unqualified derived columns is up to the caller.
  const auto it = columns_.find({table, name});
  if (it == columns_.end()) return std::nullopt;
  return it->second;
}

std::optional<int> ColumnCatalog::challenge(const std::string& name) const {
  const auto it = challenges_.find(name);
  if (it == challenges_.end()) return std::nullopt;
  return it->second;
}

std::optional<uint64_t> ColumnCatalog::opcode(const std::string& mnemonic) const {
  const auto it = opcodes_.find(mnemonic);
  if (it == opcodes_.end()) return std::nullopt;
  return it->second;
}

std::optional<uint64_t> ColumnCatalog::hash_table_mode(const std::string& name) const {
  // An unknown name gives nullopt, which the parser turns into an error with file and line.
  const auto it = hash_table_modes_.find(name);
  if (it == hash_table_modes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace orvik_air::constraints::generator
