// The column map, challenge names, opcodes and hash-table modes as the generator sees them.
#pragma once

#include "orvik_air/constraints/generator/circuit.h"

namespace orvik_air::constraints::generator {

// Looks names up in maps filled by the constructor and returns copies. An unknown name yields
// nullopt rather than an exception, which leaves the error message to the caller.
class ColumnCatalog final : public Catalog {
 public:
  ColumnCatalog();
  [[nodiscard]] std::optional<Column> column(const std::string& table,
                                             const std::string& name) const override;
  [[nodiscard]] std::optional<int> challenge(const std::string& name) const override;
  [[nodiscard]] std::optional<uint64_t> opcode(const std::string& mnemonic) const override;
  [[nodiscard]] std::optional<uint64_t> hash_table_mode(const std::string& name) const override;

 private:
  // Keyed by table and column name together, so two tables can use the same column name.
  std::map<std::pair<std::string, std::string>, Column> columns_;
  std::map<std::string, int> challenges_;
  std::map<std::string, uint64_t> opcodes_;
  std::map<std::string, uint64_t> hash_table_modes_;
};

}  // namespace orvik_air::constraints::generator
