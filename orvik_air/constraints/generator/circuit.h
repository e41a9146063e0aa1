// The constraint source's data model: expressions over row values and challenges, constraints
// with their kind and position, and the parser that reads the source text. Used only by the
// build-time generator; single-threaded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvik_air::constraints::generator {

inline constexpr uint64_t kP = 0xFFFF'FFFF'0000'0001;

enum class Kind { kInitial = 0, kConsistency = 1, kTransition = 2, kTerminal = 3 };
inline constexpr int kKindCount = 4;
[[nodiscard]] const char* kind_name(Kind kind);  // "initial", …

enum class Op {
  kConst,          // value: canonical field element; name: how the source names it ("p",
                   // "opcode(hash)"), empty for a number
  kRoundConstant,  // value: index 0..79 of the Tip5 round constants
  kMain,           // a main-table column of the current (next = false) or next row
  kAux,            // an aux-table column
  kChallenge,      // a challenge, by name
  kNeg,
  kAdd,
  kSub,
  kMul,
  kPow,  // a ^ value, value >= 2
};

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct Expr {
  Op op;
  uint64_t value = 0;
  std::string table;  // leaves: the column's table ("ProcessorTable"); empty for challenges
  std::string name;   // leaves: column or challenge name
  bool next = false;  // columns: the next row's value
  ExprPtr a, b;
};

// Where a name of the source lives; supplied by the column map of the tables.
struct Column {
  bool aux = false;
  int index = 0;  // master-table column index
};

class Catalog {
 public:
  virtual ~Catalog() = default;
  [[nodiscard]] virtual std::optional<Column> column(const std::string& table,
                                                     const std::string& name) const = 0;
  [[nodiscard]] virtual std::optional<int> challenge(const std::string& name) const = 0;
  // The opcode of an instruction, by its mnemonic ("hash").
  [[nodiscard]] virtual std::optional<uint64_t> opcode(const std::string& mnemonic) const = 0;
  // The value of a hash-table mode, by its name ("Sponge").
  [[nodiscard]] virtual std::optional<uint64_t> hash_table_mode(const std::string& name) const = 0;
};

struct Constraint {
  Kind kind;
  int index;          // position within its kind
  std::string table;  // the table whose columns it constrains
  std::string name;   // optional label
  ExprPtr value;      // the polynomial whose value must be zero
  ExprPtr defined;    // degree-lowering definitions: the defined column (value = defined - body)
  ExprPtr body;       //   and its defining polynomial
  int degree = 0;     // total degree in the row values
  int source_line = 0;
};

struct ConstraintSet {
  std::vector<Constraint> constraints[kKindCount];
  // Declared multipliers of kinds whose constraints are not (yet) in the source.
  std::map<int, int> declared_degrees[kKindCount];
  int count[kKindCount] = {0, 0, 0, 0};  // declared counts
};

// Reads the source; throws std::runtime_error "<file>:<line>: <reason>" on any fault.
[[nodiscard]] ConstraintSet parse_source(const std::string& text, const std::string& file_name,
                                         const Catalog& catalog);

// Total degree: columns count 1, challenges and constants 0.
[[nodiscard]] int degree_of(const Expr& e);

}  // namespace orvik_air::constraints::generator
