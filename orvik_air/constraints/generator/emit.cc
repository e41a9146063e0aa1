// Renders constraints back into the tables' notation and emits straight-line C++ from them.
#include "orvik_air/constraints/generator/emit.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace orvik_air::constraints::generator {
namespace {

constexpr size_t kColumnLimit = 100;

int precedence(const Expr& e) {
  switch (e.op) {
    case Op::kAdd:
    case Op::kSub: return 1;
    case Op::kMul: return 2;
    case Op::kNeg: return 3;
    case Op::kPow: return 4;
    default: return 5;
  }
}

std::string leaf_name(const Expr& e, const std::string& table) {
  // Derived columns have names unique across the tables and are written unqualified.
  const bool plain = e.table == table || e.table.empty() || e.table == "DegreeLoweringTable";
  std::string s = plain ? e.name : e.table + "." + e.name;
  if (e.next) s += "'";
  return s;
}

// "ProcessorTable" -> "processor", "InstructionBit0" -> "instruction_bit0".
std::string snake(const std::string& camel) {
  std::string out;
  for (size_t i = 0; i < camel.size(); ++i) {
    const char c = camel[i];
    if (std::isupper(static_cast<unsigned char>(c))) {
      if (i > 0) out += '_';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

std::string table_prefix(const std::string& table) {
  std::string t = table;
  if (t.size() > 5 && t.ends_with("Table")) t.resize(t.size() - 5);
  return snake(t);
}

// Breaks a statement after its operators and commas so that no line exceeds the column
// limit, preferring the break with the fewest open parentheses.
std::string wrap(const std::string& statement, size_t indent) {
  const std::string pad(indent, ' ');
  if (indent + statement.size() <= kColumnLimit) return pad + statement + "\n";
  struct Chunk {
    std::string text;
    int depth;  // open parentheses after the chunk
  };
  std::vector<Chunk> chunks;
  std::string cur;
  int depth = 0;
  std::istringstream in(statement);
  std::string word;
  while (in >> word) {
    if (!cur.empty()) cur += ' ';
    cur += word;
    for (char c : word) depth += c == '(' || c == '{' ? 1 : c == ')' || c == '}' ? -1 : 0;
    if (word == "+" || word == "-" || word == "*" || word == "=" || word.ends_with(",")) {
      chunks.push_back({cur, depth});
      cur.clear();
    }
  }
  if (!cur.empty()) chunks.push_back({cur, depth});

  std::string out;
  size_t begin = 0;
  bool first = true;
  while (begin < chunks.size()) {
    const std::string lead = first ? pad : pad + "    ";
    // The chunks [begin, end) that fit on this line.
    size_t width = lead.size(), end = begin;
    while (end < chunks.size() &&
           (end == begin || width + 1 + chunks[end].text.size() <= kColumnLimit)) {
      width += (end == begin ? 0 : 1) + chunks[end].text.size();
      ++end;
    }
    if (end < chunks.size()) {  // break after the shallowest chunk, the last of equals
      size_t best = end - 1;
      for (size_t k = end - 1; k > begin; --k) {
        if (chunks[k - 1].depth < chunks[best].depth) best = k - 1;
      }
      end = best + 1;
    }
    std::string line = lead;
    for (size_t k = begin; k < end; ++k) line += (k == begin ? "" : " ") + chunks[k].text;
    out += line + "\n";
    begin = end;
    first = false;
  }
  return out;
}

// ---- The expression graph of one evaluator ------------------------------------------------

struct Node {
  explicit Node(Op o) : op(o) {}
  Op op;
  uint64_t value = 0;  // constants, round constants, column and challenge indices
  int a = -1, b = -1;
  const Expr* leaf = nullptr;
  int uses = 0;
  bool emitted = false;
  std::string ref;   // how later code names the node once it is emitted
  std::string hint;  // the name to emit the node under, if it has one
};

class Graph {
 public:
  explicit Graph(const Catalog& catalog) : catalog_(catalog) {}

  int add(const Expr& e);

  std::vector<Node> nodes;
  // Current-row columns (aux?, index) that the code computes itself: the node of their value.
  std::map<std::pair<bool, uint64_t>, int> computed;

 private:
  int intern(Node n) {
    const auto key = std::make_tuple(n.op, n.value, n.a, n.b, n.leaf ? n.leaf->next : false);
    const auto [it, fresh] = index_.emplace(key, static_cast<int>(nodes.size()));
    if (fresh) nodes.push_back(std::move(n));
    return it->second;
  }
  int constant(uint64_t v) {
    Node n{Op::kConst};
    n.value = v;
    return intern(std::move(n));
  }
  int binary(Op op, int a, int b) {
    if (nodes[a].op == Op::kConst && nodes[b].op == Op::kConst) {  // folded
      using u128 = unsigned __int128;
      const uint64_t x = nodes[a].value, y = nodes[b].value;
      switch (op) {
        case Op::kAdd: return constant(static_cast<uint64_t>((u128{x} + y) % kP));
        case Op::kSub: return constant(static_cast<uint64_t>((u128{x} + kP - y) % kP));
        default: return constant(static_cast<uint64_t>((u128{x} * y) % kP));
      }
    }
    Node n{op};
    n.a = a;
    n.b = b;
    return intern(std::move(n));
  }
  int power(int base, uint64_t e) {
    if (e == 1) return base;
    const int half = power(base, e / 2);
    const int sq = binary(Op::kMul, half, half);
    return e % 2 ? binary(Op::kMul, sq, base) : sq;
  }

  const Catalog& catalog_;
  std::map<std::tuple<Op, uint64_t, int, int, bool>, int> index_;
};

int Graph::add(const Expr& e) {
  switch (e.op) {
    case Op::kConst:
    case Op::kRoundConstant: {
      Node n{e.op};
      n.value = e.value;
      return intern(std::move(n));
    }
    case Op::kMain:
    case Op::kAux: {
      if (!e.next) {
        const auto it = computed.find({e.op == Op::kAux, e.value});
        if (it != computed.end()) return it->second;
      }
      Node n{e.op};
      n.value = e.value;
      n.leaf = &e;
      return intern(std::move(n));
    }
    case Op::kChallenge: {
      Node n{e.op};
      n.value = static_cast<uint64_t>(*catalog_.challenge(e.name));
      n.leaf = &e;
      return intern(std::move(n));
    }
    case Op::kNeg: {
      const int a = add(*e.a);
      if (nodes[a].op == Op::kConst) return constant((kP - nodes[a].value) % kP);
      Node n{Op::kNeg};
      n.a = a;
      return intern(std::move(n));
    }
    case Op::kPow: return power(add(*e.a), e.value);
    default: return binary(e.op, add(*e.a), add(*e.b));
  }
}

// Whether each node's value lies in the extension field when the main rows hold base-field
// values (`main_extension` false) or extension-field values: aux columns and challenges do,
// constants and round constants do not, an operation does when an operand does.
std::vector<bool> extension_nodes(const Graph& g, bool main_extension) {
  std::vector<bool> ext(g.nodes.size(), false);
  for (size_t i = 0; i < g.nodes.size(); ++i) {  // operands precede their operations
    const Node& n = g.nodes[i];
    switch (n.op) {
      case Op::kConst:
      case Op::kRoundConstant: break;
      case Op::kMain: ext[i] = main_extension; break;
      case Op::kAux:
      case Op::kChallenge: ext[i] = true; break;
      default: ext[i] = (n.a >= 0 && ext[n.a]) || (n.b >= 0 && ext[n.b]); break;
    }
  }
  return ext;
}

// The nodes the roots reach.
std::vector<bool> reached_nodes(const Graph& g, const std::vector<int>& roots) {
  std::vector<bool> reached(g.nodes.size(), false);
  std::vector<int> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (reached[i]) continue;
    reached[i] = true;
    const Node& n = g.nodes[i];
    if (n.a >= 0) stack.push_back(n.a);
    if (n.b >= 0) stack.push_back(n.b);
  }
  return reached;
}

// Constants above p / 2 are named by their negation: kMinus4294967295 is p − 4294967295.
bool negative(uint64_t c) { return c > kP / 2; }

std::string constant_name(uint64_t c) {
  return negative(c) ? "kMinus" + std::to_string(kP - c) : "k" + std::to_string(c);
}

std::string constant_name(const Node& n) {
  return n.op == Op::kConst ? constant_name(n.value) : "kRoundConstant" + std::to_string(n.value);
}

// What the emitter of a weighted sum made of its sums: linear combinations of
// base-by-extension products, reduced once per coefficient, and sums of base-by-base products,
// reduced once.
struct LinearCombinations {
  int count = 0;          // sums written as linear combinations
  int products = 0;       // base-by-extension products in them
  int others = 0;         // other extension terms in them
  int sums = 0;           // base sums written as sums of products
  int base_products = 0;  // base-by-base products in them
};

class FunctionEmitter {
 public:
  // With `ext` (the extension_nodes of base-field main rows) and `lc`, an extension sum of at
  // least two base-by-extension products is written as one linear_combination call and a base
  // sum of several base-by-base products as one sum_of_products call, both counted in `lc`, and
  // a product of two extension values as one extension_product call.
  explicit FunctionEmitter(Graph& g, const std::vector<bool>* ext = nullptr,
                           LinearCombinations* lc = nullptr)
      : g_(g), ext_(ext), lc_(lc) {}

  // The expression for node i; emits locals for shared nodes on first use.
  std::string expr(int i) {
    Node& n = g_.nodes[i];
    if (n.emitted) return n.ref;
    if (n.op == Op::kConst || n.op == Op::kRoundConstant) return constant_name(n);
    std::string s;
    if (ext_ == nullptr || (!linear_combination(i, s) && !sum_of_products(i, s))) {
      s = operation(n);
    }
    if (n.uses < 2) return s;
    n.ref = n.hint.empty() ? "t" + std::to_string(temp_++) : n.hint;
    n.emitted = true;
    body_ += wrap("const auto " + n.ref + " = " + s + ";", 2);
    return n.ref;
  }

  void statement(const std::string& s) { body_ += wrap(s, 2); }
  // Emits node i as the local `name` (unless it is one already) and returns its name.
  std::string bind(int i, const std::string& name) {
    Node& n = g_.nodes[i];
    if (n.emitted) return n.ref;
    n.hint = name;
    const std::string s = expr(i);
    if (n.emitted) return n.ref;
    n.ref = name;
    n.emitted = true;
    body_ += wrap("const auto " + name + " = " + s + ";", 2);
    return name;
  }
  const std::string& body() const { return body_; }
  // Whether a linear combination scales a term by the constant k1.
  bool uses_one() const { return uses_one_; }

 private:
  bool is_inline(int i, Op op) const {
    const Node& n = g_.nodes[i];
    return !n.emitted && n.uses < 2 && n.op == op;
  }
  bool is_sum(int i) const {
    const Node& n = g_.nodes[i];
    return !n.emitted && n.uses < 2 && (n.op == Op::kAdd || n.op == Op::kSub);
  }
  std::string operand_sum(int i) {
    const bool paren = is_sum(i);
    const std::string s = expr(i);
    return paren ? "(" + s + ")" : s;
  }
  std::string operand(int i) {
    const Node& n = g_.nodes[i];
    const bool atom = n.emitted || n.uses >= 2 || n.op == Op::kConst ||
                      n.op == Op::kRoundConstant || n.leaf != nullptr;
    const std::string s = expr(i);
    return atom ? s : "(" + s + ")";
  }

  // The expression of an operation node.
  std::string operation(const Node& n) {
    switch (n.op) {
      case Op::kNeg: return "-" + operand(n.a);
      case Op::kAdd: return expr(n.a) + " + " + expr(n.b);
      case Op::kSub: return expr(n.a) + " - " + operand_sum(n.b);
      case Op::kMul:
        if (ext_ != nullptr && (*ext_)[n.a] && (*ext_)[n.b]) {
          return "extension_product(" + expr(n.a) + ", " + expr(n.b) + ")";
        }
        // A right operand that is a product keeps its parentheses.
        return operand_sum(n.a) + " * " +
               (is_inline(n.b, Op::kMul) ? "(" + expr(n.b) + ")" : operand_sum(n.b));
      default: return "";
    }
  }
  // Whether node i is a sum, difference or negation in the extension field (`extension`) or
  // in the base field.
  bool is_field_sum(int i, bool extension) const {
    const Op op = g_.nodes[i].op;
    return (*ext_)[i] == extension && (op == Op::kAdd || op == Op::kSub || op == Op::kNeg);
  }
  // A base-by-extension product that no other node shares: its base and extension operand.
  bool mixed_product(int i, int& base, int& extension) const {
    const Node& n = g_.nodes[i];
    if (n.emitted || n.uses >= 2 || n.op != Op::kMul || (*ext_)[n.a] == (*ext_)[n.b]) {
      return false;
    }
    base = (*ext_)[n.a] ? n.b : n.a;
    extension = (*ext_)[n.a] ? n.a : n.b;
    return true;
  }
  // A base-by-base product that no other node shares.
  bool base_product(int i) const {
    const Node& n = g_.nodes[i];
    return !n.emitted && n.uses < 2 && n.op == Op::kMul && !(*ext_)[i];
  }
  // The terms of the sum at i (of the extension field or not), through the sums, differences
  // and negations of that field that no other node shares, each with its sign.
  void sum_terms(int i, bool extension, bool minus, bool top,
                 std::vector<std::pair<int, bool>>& terms) const {
    const Node& n = g_.nodes[i];
    if (!is_field_sum(i, extension) || (!top && (n.emitted || n.uses >= 2))) {
      terms.emplace_back(i, minus);
      return;
    }
    if (n.op == Op::kNeg) return sum_terms(n.a, extension, !minus, false, terms);
    sum_terms(n.a, extension, minus, false, terms);
    sum_terms(n.b, extension, n.op == Op::kSub ? !minus : minus, false, terms);
  }
  // The other terms of a sum, with their signs, as one expression.
  void append_term(std::string& part, int t, bool minus) {
    part += minus ? (part.empty() ? "-" + operand(t) : " - " + operand_sum(t))
                  : (part.empty() ? "" : " + ") + expr(t);
  }
  // The extension sum at i as linear_combination({plus terms}, {minus terms}, base part) if it
  // holds two base-by-extension products or more; other extension terms are scaled by one.
  bool linear_combination(int i, std::string& s) {
    if (!is_field_sum(i, true)) return false;
    std::vector<std::pair<int, bool>> terms;
    sum_terms(i, true, false, true, terms);
    int products = 0, base = 0, extension = 0;
    for (const auto& [t, minus] : terms) products += mixed_product(t, base, extension) ? 1 : 0;
    if (products < 2) return false;
    std::string lists[2], base_part;
    for (const auto& [t, minus] : terms) {
      if (!(*ext_)[t]) {
        append_term(base_part, t, minus);
        continue;
      }
      std::string& list = lists[minus ? 1 : 0];
      list += list.empty() ? "{" : ", {";
      if (mixed_product(t, base, extension)) {
        list += expr(base) + ", " + expr(extension) + "}";
      } else {
        list += "k1, " + expr(t) + "}";
        uses_one_ = true;
        ++lc_->others;
      }
    }
    s = "linear_combination({" + lists[0] + "}, {" + lists[1] + "}";
    if (!base_part.empty()) s += ", " + base_part;
    s += ")";
    ++lc_->count;
    lc_->products += products;
    return true;
  }
  // The base sum at i as sum_of_products({plus terms}, {minus terms}, other terms) if it holds
  // kMinProducts base-by-base products or more (with fewer, the call costs about what the
  // reductions it saves do).
  bool sum_of_products(int i, std::string& s) {
    constexpr int kMinProducts = 4;
    if (!is_field_sum(i, false)) return false;
    std::vector<std::pair<int, bool>> terms;
    sum_terms(i, false, false, true, terms);
    int products = 0;
    for (const auto& [t, minus] : terms) products += base_product(t) ? 1 : 0;
    if (products < kMinProducts) return false;
    std::string lists[2], others;
    for (const auto& [t, minus] : terms) {
      if (!base_product(t)) {
        append_term(others, t, minus);
        continue;
      }
      const Node& n = g_.nodes[t];
      std::string& list = lists[minus ? 1 : 0];
      list += (list.empty() ? "{" : ", {") + expr(n.a) + ", " + expr(n.b) + "}";
    }
    s = "sum_of_products({" + lists[0] + "}, {" + lists[1] + "}";
    if (!others.empty()) s += ", " + others;
    s += ")";
    ++lc_->sums;
    lc_->base_products += products;
    return true;
  }

  Graph& g_;
  const std::vector<bool>* ext_;
  LinearCombinations* lc_;
  std::string body_;
  int temp_ = 0;
  bool uses_one_ = false;
};

struct KindInfo {
  const char* camel;   // "Initial"
  const char* params;  // the evaluator's row parameters
  bool reads_aux, reads_challenges, reads_next;
  const char* names;  // the weighted sum's parameters, in a sentence
};

const KindInfo& info(Kind k) {
  static const KindInfo kInfo[] = {
      {"Initial", "MainRow<M> main, AuxRow aux, ChallengeRow challenges", true, true, false,
       "main, aux, challenges and weights"},
      {"Consistency", "MainRow<M> main", false, false, false, "main and weights"},
      {"Transition",
       "MainRow<M> main, AuxRow aux, MainRow<M> next_main, AuxRow next_aux, "
       "ChallengeRow challenges",
       true, true, true, "main, aux, next_main, next_aux, challenges and weights"},
      {"Terminal", "MainRow<M> main, AuxRow aux, ChallengeRow challenges", true, true, false,
       "main, aux, challenges and weights"},
  };
  return kInfo[static_cast<int>(k)];
}

// The row views a kind's evaluator reads, in parameter order.
struct RowParam {
  const char* name;
  bool aux;
};

std::vector<RowParam> row_params(const KindInfo& ki) {
  std::vector<RowParam> rows = {{"main", false}};
  if (ki.reads_aux) rows.push_back({"aux", true});
  if (ki.reads_next) {
    rows.push_back({"next_main", false});
    rows.push_back({"next_aux", true});
  }
  return rows;
}

// The SIMD levels with row lanes: the namespace suffix, the lane types' header and the target
// attribute of functions that use them.
struct LaneLevel {
  const char* name;
  const char* header;
  const char* attribute;
  bool x86;  // compiled on x86-64 only
};

const LaneLevel kLaneLevels[] = {
    {"portable", "row_lanes_portable.h", "", false},
    {"avx2", "row_lanes_avx2.h", "ORVIK_LANES_AVX2_FN ", true},
    {"avx512", "row_lanes_avx512.h", "ORVIK_LANES_AVX512_FN ", true},
};

std::string header_comment(const Provenance& p) {
  return "// Generated by " + p.generator + "\n// from " + p.source +
         ". Do not edit: change the source and\n// " + p.regenerate + ".\n";
}

// The row lengths a function needs: one more than the largest index it reads of each view.
struct Reads {
  int main = 0, aux = 0, next_main = 0, next_aux = 0, challenges = 0;
};

}  // namespace

std::string render(const Expr& e, const std::string& table, const char* mul) {
  auto sub = [&](const Expr& x, bool paren) {
    const std::string s = render(x, table, mul);
    return paren ? "(" + s + ")" : s;
  };
  switch (e.op) {
    case Op::kConst: return e.name.empty() ? std::to_string(e.value) : e.name;
    case Op::kRoundConstant:
      return "K(" + std::to_string(e.value / 16) + ", " + std::to_string(e.value % 16) + ")";
    case Op::kMain:
    case Op::kAux:
    case Op::kChallenge: return leaf_name(e, table);
    case Op::kNeg: return "\xE2\x88\x92" + sub(*e.a, precedence(*e.a) < 2 || e.a->op == Op::kNeg);
    case Op::kAdd: return sub(*e.a, false) + " + " + sub(*e.b, precedence(*e.b) == 1);
    case Op::kSub: return sub(*e.a, false) + " \xE2\x88\x92 " + sub(*e.b, precedence(*e.b) == 1);
    case Op::kMul:
      return sub(*e.a, precedence(*e.a) < 2) + " " + mul + " " + sub(*e.b, precedence(*e.b) <= 3);
    case Op::kPow: return sub(*e.a, precedence(*e.a) < 5) + "^" + std::to_string(e.value);
  }
  return "";
}

std::string render_listing(const ConstraintSet& set) {
  std::string out;
  for (int k = 0; k < kKindCount; ++k) {
    const char* mul = k < 2 ? "\xC3\x97" : "\xC2\xB7";
    for (const Constraint& c : set.constraints[k]) {
      out += std::string(kind_name(c.kind)) + " " + std::to_string(c.index) + " " + c.table +
             " k=" + std::to_string(c.degree);
      if (!c.name.empty()) out += " \"" + c.name + "\"";
      out += ": " + render(*c.value, c.table, mul) + "\n";
    }
  }
  return out;
}

std::string emit_degrees_header(const ConstraintSet& set, const Provenance& p) {
  std::string out = header_comment(p);
  out +=
      "// The number of constraints of each kind, their degree multipliers (total degree in the "
      "row\n"
      "// values) by index, the terminal constraints' names, and the row lengths the evaluators "
      "read.\n"
      "#pragma once\n\n#include <array>\n#include <cstddef>\n#include <cstdint>\n#include "
      "<string_view>\n\n"
      "namespace orvik_air::constraints {\n\n";
  for (int k = 0; k < kKindCount; ++k) {
    const std::string camel = info(static_cast<Kind>(k)).camel;
    const int n = set.count[k];
    out += "inline constexpr size_t k" + camel + "ConstraintCount = " + std::to_string(n) + ";\n";
    std::string list;
    for (int i = 0; i < n; ++i) {
      const int d =
          set.constraints[k].empty() ? set.declared_degrees[k].at(i) : set.constraints[k][i].degree;
      list += (i ? ", " : "") + std::to_string(d);
    }
    out += wrap("inline constexpr std::array<int64_t, " + std::to_string(n) + "> k" + camel +
                    "DegreeMultipliers = {" + list + "};",
                0);
    out += "inline constexpr bool k" + camel +
           "Generated = " + (set.constraints[k].empty() ? "false" : "true") + ";\n\n";
  }
  // The terminal constraints' names, by which tests address them.
  const std::vector<Constraint>& terminal = set.constraints[static_cast<int>(Kind::kTerminal)];
  if (!terminal.empty()) {
    out += "inline constexpr std::array<std::string_view, " + std::to_string(terminal.size()) +
           "> kTerminalConstraintNames = {\n";
    for (const Constraint& c : terminal) {
      std::string escaped;
      for (const char ch : c.name) {
        if (ch == '"' || ch == '\\') escaped += '\\';
        escaped += ch;
      }
      out += "    \"" + escaped + "\",\n";
    }
    out += "};\n\n";
  }
  out += "}  // namespace orvik_air::constraints\n";
  return out;
}

namespace {

struct Constants {
  std::set<uint64_t> values, round_constants;
};

// The checks, reads and statements of one straight-line function over the graph's nodes for
// `roots`: root i is stored by store(i, its expression); a root with a name in `names` is bound
// to a local of that name first.
std::string straight_line(Graph& g, const std::vector<int>& roots,
                          const std::vector<std::string>& names,
                          const std::function<std::string(size_t, const std::string&)>& store,
                          Constants& constants, const Reads& at_least = {},
                          LinearCombinations* lc = nullptr) {
  // Uses among the nodes the roots reach (folding leaves some unreached).
  const std::vector<bool> reached = reached_nodes(g, roots);
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    if (!reached[i]) continue;
    const Node& n = g.nodes[i];
    if (n.a >= 0) ++g.nodes[n.a].uses;
    if (n.b >= 0) ++g.nodes[n.b].uses;
    if (n.op == Op::kConst) constants.values.insert(n.value);
    if (n.op == Op::kRoundConstant) constants.round_constants.insert(n.value);
  }
  for (int r : roots) ++g.nodes[r].uses;

  // Every row value and challenge is read once, by view and index.
  Reads reads = at_least;
  std::vector<int> leaves;
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    if (g.nodes[i].leaf != nullptr && reached[i]) leaves.push_back(static_cast<int>(i));
  }
  auto view_rank = [&](const Node& n) {
    const int next = n.leaf->next ? 1 : 0;
    return n.op == Op::kMain ? next * 2 : n.op == Op::kAux ? 1 + next * 2 : 4;
  };
  std::sort(leaves.begin(), leaves.end(), [&](int x, int y) {
    return std::make_pair(view_rank(g.nodes[x]), g.nodes[x].value) <
           std::make_pair(view_rank(g.nodes[y]), g.nodes[y].value);
  });
  std::string reads_text;
  for (int i : leaves) {
    Node& n = g.nodes[i];
    const Expr& e = *n.leaf;
    std::string view;
    if (n.op == Op::kChallenge) {
      n.ref = snake(e.name);
      view = "challenges";
      reads.challenges = std::max(reads.challenges, static_cast<int>(n.value) + 1);
    } else {
      const std::string prefix =
          e.table == "DegreeLoweringTable" ? "" : table_prefix(e.table) + "_";
      n.ref = prefix + snake(e.name) + (e.next ? "_next" : "");
      view = std::string(e.next ? "next_" : "") + (n.op == Op::kMain ? "main" : "aux");
      int& need = n.op == Op::kMain ? (e.next ? reads.next_main : reads.main)
                                    : (e.next ? reads.next_aux : reads.aux);
      need = std::max(need, static_cast<int>(n.value) + 1);
    }
    n.emitted = true;
    reads_text +=
        wrap("const auto " + n.ref + " = " + view + "[" + std::to_string(n.value) + "];", 2);
  }
  std::string checks;
  auto check = [&](const char* view, int need) {
    if (need == 0) return;
    checks += wrap(std::string("LUMERA_CHECK(") + view + ".size() >= " + std::to_string(need) +
                       ", \"index out of bounds\");",
                   2);
  };
  check("main", reads.main);
  check("aux", reads.aux);
  check("next_main", reads.next_main);
  check("next_aux", reads.next_aux);
  check("challenges", reads.challenges);

  const std::vector<bool> ext = extension_nodes(g, false);
  FunctionEmitter f(g, lc != nullptr ? &ext : nullptr, lc);
  for (size_t i = 0; i < roots.size(); ++i) {
    const std::string e =
        names.empty() || names[i].empty() ? f.expr(roots[i]) : f.bind(roots[i], names[i]);
    f.statement(store(i, e));
  }
  if (f.uses_one()) constants.values.insert(1);
  return checks + "\n" + reads_text + "\n" + f.body();
}

// The constants' definitions at namespace scope, or as static locals of a function (`local`).
std::string constants_text(const Constants& constants, bool local = false) {
  const std::string lead = local ? "static constexpr BFieldElement " : "constexpr BFieldElement ";
  const size_t indent = local ? 2 : 0;
  std::string out;
  for (uint64_t c : constants.values) {
    const std::string value = negative(c) ? "-BFieldElement(" + std::to_string(kP - c) + ")"
                                          : "BFieldElement(" + std::to_string(c) + ")";
    out += wrap(lead + constant_name(c) + " = " + value + ";", indent);
  }
  for (uint64_t r : constants.round_constants) {
    out += wrap(lead + "kRoundConstant" + std::to_string(r) +
                    " = lumera::tip5::TIP5_ROUND_CONSTANTS[" + std::to_string(r) + "];",
                indent);
  }
  return out;
}

// `params` with the main rows' element type `<M>` made concrete.
std::string with_main_type(std::string params, const std::string& type) {
  for (size_t pos; (pos = params.find("<M>")) != std::string::npos;) {
    params.replace(pos, 3, "<" + type + ">");
  }
  return params;
}

// The body of a kind's evaluator: the length check `check`, then the straight-line code with
// `store` writing each constraint's value.
std::string evaluator_body(const std::vector<Constraint>& list, const Catalog& catalog,
                           const std::string& check,
                           const std::function<std::string(size_t, const std::string&)>& store,
                           Constants& constants, LinearCombinations* lc = nullptr) {
  Graph g(catalog);
  std::vector<int> roots;
  for (const Constraint& c : list) roots.push_back(g.add(*c.value));
  return wrap(check, 2) + straight_line(g, roots, {}, store, constants, {}, lc);
}

// The statements of a kind's weighted sum into `sum`, its extension sums of base-by-extension
// products written as linear combinations (counted in `lc` when it is given).
std::string weighted_body(const std::vector<Constraint>& list, const Catalog& catalog,
                          const std::string& camel, Constants& constants, LinearCombinations* lc) {
  LinearCombinations local;
  return evaluator_body(
      list, catalog,
      "LUMERA_CHECK(weights.size() == k" + camel +
          "ConstraintCount, \"weights have the wrong length\");",
      [](size_t i, const std::string& e) {
        return "sum.add(weights[" + std::to_string(i) + "], " + e + ");";
      },
      constants, lc != nullptr ? lc : &local);
}

// One generated evaluator file: its description, includes, constants and function.
std::string evaluator_file(const Provenance& p, const std::string& description,
                           const std::string& includes, const Constants& constants,
                           const std::string& function) {
  std::string out = header_comment(p);
  out += description + includes + "\n" +
         "#include \"lumera/panic.h\"\n#include \"lumera/tip5/tip5_constants.h\"\n\n"
         "namespace orvik_air::constraints {\nnamespace {\n\n";
  out += constants_text(constants);
  out += "\n}  // namespace\n\n" + function + "\n}  // namespace orvik_air::constraints\n";
  return out;
}

}  // namespace

std::vector<GeneratedFile> emit_evaluators(const ConstraintSet& set, const Catalog& catalog,
                                           const Provenance& p) {
  std::vector<GeneratedFile> files;
  for (int k = 0; k < kKindCount; ++k) {
    const auto& list = set.constraints[k];
    const KindInfo& ki = info(static_cast<Kind>(k));
    const std::string camel = ki.camel;
    const std::string fn = "evaluate_" + snake(camel) + "_constraints";
    const std::string evaluators_h = "#include \"orvik_air/constraints/evaluators.h\"\n";
    for (const char* type : {"BFieldElement", "XFieldElement"}) {
      Constants constants;
      std::string function;
      if (!list.empty()) {
        const std::string body = evaluator_body(
            list, catalog,
            "LUMERA_CHECK(out.size() == k" + camel +
                "ConstraintCount, \"result span has the wrong length\");",
            [](size_t i, const std::string& e) {
              return "out[" + std::to_string(i) + "] = XFieldElement(" + e + ");";
            },
            constants);
        function = "template <typename M>\nvoid " + fn + "(" + ki.params +
                   ", std::span<XFieldElement> out) {\n" + body + "}\n\n" +
                   wrap("template void " + fn + "(" + with_main_type(ki.params, type) +
                            ", std::span<XFieldElement> out);",
                        0);
      }
      const std::string description =
          "// The " + snake(camel) + " constraints over main rows of " + type +
          ": straight-line\n// field arithmetic, shared subexpressions in locals, one store "
          "per constraint. A pure\n// function; safe on any thread.\n";
      files.push_back(
          {"constraint_evaluators_" + snake(camel) + "_" + (type[0] == 'B' ? "bfe" : "xfe") + ".cc",
           evaluator_file(p, description, evaluators_h, constants, function)});
    }

    // The weighted sum over main rows of BFieldElement, for the prover's quotients: its
    // statements once, included by the scalar function and by each level's row lanes.
    Constants constants;
    std::string body;
    if (!list.empty()) body = weighted_body(list, catalog, camel, constants, nullptr);
    const std::string stem = "constraint_evaluators_" + snake(camel) + "_weighted";
    const std::string include =
        list.empty() ? "" : "#include \"orvik_air/constraints/" + stem + "_body.inc\"\n";
    files.push_back(
        {stem + "_body.inc",
         header_comment(p) + "// The statements of the weighted sum of the " + snake(camel) +
             " constraints, included in a function\n// body after `WeightedSum sum;`; it reads " +
             ki.names +
             ".\n// Value types, operations and `sum` are those of the including function's "
             "namespace.\n" +
             (list.empty() ? "" : constants_text(constants, true) + body)});
    std::string function;
    if (!list.empty()) {
      function = "XFieldElement " + fn + "_weighted(" + with_main_type(ki.params, "BFieldElement") +
                 ", std::span<const XFieldElement> weights) {\n  WeightedSum sum;\n" + include +
                 "  return sum.value();\n}\n";
    }
    const std::string description =
        "// The weighted sum of the " + snake(camel) +
        " constraints over main rows of BFieldElement:\n// straight-line field arithmetic, "
        "shared subexpressions in locals, each constraint's value\n// weighted as it is "
        "found, one reduction at the end. A pure function; safe on any thread.\n";
    std::string out = header_comment(p) + description + evaluators_h +
                      "#include \"orvik_air/constraints/weighted_sum.h\"\n\n" +
                      "#include \"lumera/panic.h\"\n#include \"lumera/tip5/tip5_constants.h\"\n\n" +
                      "namespace orvik_air::constraints {\n\n" + function +
                      "\n}  // namespace orvik_air::constraints\n";
    files.push_back({stem + ".cc", std::move(out)});

    // The same over the row lanes of each level: kLanes consecutive rows a call.
    for (const LaneLevel& level : kLaneLevels) {
      std::string lanes_function;
      if (!list.empty()) {
        std::string params, views;
        for (const RowParam& r : row_params(ki)) {
          params += std::string(r.aux ? "AuxRow " : "MainRow<BFieldElement> ") + r.name + "_rows, ";
          views += wrap(std::string("const ") + (r.aux ? "AuxRows " : "MainRows ") + r.name + "(" +
                            r.name + "_rows.data(), " + r.name + "_rows.size(), " + r.name +
                            "_rows.stride());",
                        2);
        }
        if (ki.reads_challenges) params += "ChallengeRow challenges, ";
        lanes_function =
            wrap(std::string(level.attribute) + "void " + fn + "_weighted_lanes(" + params +
                     "std::span<const XFieldElement> weights, std::span<XFieldElement> out) {",
                 0) +
            "  LUMERA_CHECK(out.size() == kLanes, \"one value per lane is needed\");\n" + views +
            "  WeightedSum sum;\n" + include + "  store(sum.value(), out.data());\n}\n";
      }
      const std::string ns = std::string("orvik_air::constraints::internal::lanes_") + level.name;
      std::string lanes = header_comment(p) + "// The weighted sum of the " + snake(camel) +
                          " constraints over the " + level.name +
                          " row lanes: the scalar\n// function's statements on kLanes rows side "
                          "by side. A pure function; safe on any thread.\n" +
                          "#include \"orvik_air/constraints/internal/weighted_lanes.h\"\n\n";
      if (level.x86) lanes += "#if defined(__x86_64__)\n\n";
      lanes +=
          "#include \"lumera/panic.h\"\n#include \"lumera/tip5/tip5_constants.h\"\n"
          "#include \"orvik_air/constraints/internal/" +
          std::string(level.header) + "\"\n\nnamespace " + ns + " {\n\n" + lanes_function +
          "\n}  // namespace " + ns + "\n";
      if (level.x86) lanes += "\n#endif  // defined(__x86_64__)\n";
      files.push_back({stem + "_" + level.name + ".cc", std::move(lanes)});
    }
  }
  return files;
}

std::string emit_fills(const ConstraintSet& set, const Catalog& catalog, const Provenance& p) {
  struct Fill {
    Kind kind;
    bool aux;  // the section's derived columns are aux columns
    const char* name;
    const char* params;
  };
  static const Fill kFills[] = {
      {Kind::kInitial, false, "fill_initial_degree_lowering", "MutableRowView<BFieldElement> main"},
      {Kind::kConsistency, false, "fill_consistency_degree_lowering",
       "MutableRowView<BFieldElement> main"},
      {Kind::kTransition, false, "fill_transition_degree_lowering",
       "MutableRowView<BFieldElement> main, MainRow<BFieldElement> next_main"},
      {Kind::kTransition, true, "fill_aux_transition_degree_lowering",
       "MainRow<BFieldElement> main, MainRow<BFieldElement> next_main, "
       "MutableRowView<XFieldElement> aux, AuxRow next_aux, ChallengeRow challenges"},
  };
  Constants constants;
  std::string functions;
  for (const Fill& fill : kFills) {
    const Op op = fill.aux ? Op::kAux : Op::kMain;
    std::vector<const Constraint*> defs;
    for (const Constraint& c : set.constraints[static_cast<int>(fill.kind)]) {
      if (c.defined && c.defined->op == op) defs.push_back(&c);
    }
    if (defs.empty()) continue;
    Graph g(catalog);
    std::vector<int> roots;
    std::vector<std::string> names;
    for (const Constraint* c : defs) {
      roots.push_back(g.add(*c->body));
      g.computed[{fill.aux, c->defined->value}] = roots.back();
      names.push_back(snake(c->defined->name));
    }
    const std::string view = fill.aux ? "aux" : "main";
    Reads written;
    (fill.aux ? written.aux : written.main) = static_cast<int>(defs.back()->defined->value) + 1;
    const std::string body = straight_line(
        g, roots, names,
        [&](size_t i, const std::string& e) {
          return view + "[" + std::to_string(defs[i]->defined->value) + "] = " + e + ";";
        },
        constants, written);
    functions += "void " + std::string(fill.name) + "(" + fill.params + ") {\n" + body + "}\n\n";
  }
  std::string out = header_comment(p);
  out +=
      "// The degree-lowering fills: each derived column set to its defining polynomial, in\n"
      "// column order, from the same row. Safe on any thread for disjoint rows.\n"
      "#include \"orvik_air/constraints/degree_lowering.h\"\n\n"
      "#include \"lumera/panic.h\"\n#include \"lumera/tip5/tip5_constants.h\"\n\n"
      "namespace orvik_air::constraints {\nnamespace {\n\n";
  out += constants_text(constants);
  out += "\n}  // namespace\n\n" + functions + "}  // namespace orvik_air::constraints\n";
  return out;
}

std::string node_report(const ConstraintSet& set, const Catalog& catalog) {
  std::string out;
  for (int k = 0; k < kKindCount; ++k) {
    const auto& list = set.constraints[k];
    if (list.empty()) continue;
    Graph g(catalog);
    std::vector<int> roots;
    for (const Constraint& c : list) roots.push_back(g.add(*c.value));
    const std::vector<bool> reached = reached_nodes(g, roots);
    const std::vector<bool> ext = extension_nodes(g, false);
    int base_products = 0, mixed_products = 0, extension_products = 0;
    int base_additions = 0, extension_additions = 0, extension_values = 0;
    for (size_t i = 0; i < g.nodes.size(); ++i) {
      if (!reached[i]) continue;
      const Node& n = g.nodes[i];
      if (n.op == Op::kMul) {
        const int ext_operands = (ext[n.a] ? 1 : 0) + (ext[n.b] ? 1 : 0);
        ++(ext_operands == 0   ? base_products
           : ext_operands == 1 ? mixed_products
                               : extension_products);
      } else if (n.op == Op::kAdd || n.op == Op::kSub || n.op == Op::kNeg) {
        ++(ext[i] ? extension_additions : base_additions);
      }
    }
    for (int r : roots) extension_values += ext[r] ? 1 : 0;
    Constants constants;
    LinearCombinations lc;
    (void)weighted_body(list, catalog, info(static_cast<Kind>(k)).camel, constants, &lc);
    out += std::string(kind_name(static_cast<Kind>(k))) +
           " (base-field main rows): " + std::to_string(base_products) + " base products, " +
           std::to_string(mixed_products) + " base-by-extension products, " +
           std::to_string(extension_products) + " extension products, " +
           std::to_string(base_additions) + " base additions, " +
           std::to_string(extension_additions) + " extension additions; " +
           std::to_string(list.size() - extension_values) + " base and " +
           std::to_string(extension_values) + " extension values weighted; " +
           std::to_string(lc.count) + " linear combinations of " + std::to_string(lc.products) +
           " base-by-extension products and " + std::to_string(lc.others) + " other terms; " +
           std::to_string(lc.sums) + " sums of " + std::to_string(lc.base_products) +
           " base products\n";
  }
  return out;
}

}  // namespace orvik_air::constraints::generator
