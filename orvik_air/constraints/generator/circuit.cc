// Reads the constraint source (grammar in constraint_source.md).
#include "orvik_air/constraints/generator/circuit.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace orvik_air::constraints::generator {
namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& reason) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + reason);
}

// ---- Tokens ---------------------------------------------------------------------------------

enum class Tok { kNum, kName, kString, kPrime, kPunct, kEnd };

// num has meaning for kNum alone, where text is empty. A quoted string can have the same text as a
// keyword or operator, so tests compare tok as well as text.
struct Token {
  Tok tok;
  std::string text;  // names, strings, punctuation ("+", "-", "*", "^", "(", ")", ",", ":",
                     // ":=", "=", "..")
  uint64_t num = 0;
  int line = 0;  // the source line the token is on
};

// Where the source lines of a logical line start in its text: (offset, line number).
using LineStarts = std::vector<std::pair<size_t, int>>;

// Maps the typographic operators of the source to their ASCII forms.
std::string normalise(const std::string& line) {
  static const std::pair<const char*, const char*> kSubstitutions[] = {
      {"\xE2\x88\x92", "-"},  // U+2212 minus sign
      {"\xE2\x80\x93", "-"},  // U+2013 en dash (index ranges)
      {"\xC3\x97", "*"},      // U+00D7 multiplication sign
  };
  std::string out;
  // i moves inside the body, by the length of a matched sequence or by one byte. Replacements are
  // shorter than what they replace, so offsets into the raw line do not fit the result.
  for (size_t i = 0; i < line.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kSubstitutions) {
      const size_t n = std::char_traits<char>::length(from);
      if (line.compare(i, n, from) == 0) {
        out += to;
        i += n;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += line[i++];
  }
  return out;
}

// Turns one logical line into tokens. It is also run on the text inside a name's braces, where no
// line starts are given and the constructor's line number holds throughout.
class Lexer {
 public:
  Lexer(std::string text, std::string file, int line, LineStarts starts = {})
      : s_(std::move(text)), file_(std::move(file)), line_(line), starts_(std::move(starts)) {}

  // Each branch moves i forward or fails, so the loop ends. The order of the branches matters
  // where one token's beginning is also a token by itself.
  std::vector<Token> run() {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s_.size()) {
      const char c = s_[i];
      line_ = line_at(i);
      // Remembers the token count so that the end of the loop can tell whether this round added a
      // token; white space adds none.
      const size_t first = out.size();
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        uint64_t v = 0;
        while (i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i]))) {
          const uint64_t d = static_cast<uint64_t>(s_[i] - '0');
          // Tested before multiplying, so v × 10 + d cannot wrap around. The bound is exact: p − 1
          // is accepted and p is refused.
          if (v > (kP - 1 - d) / 10) fail(file_, line_, "integer constant not below p");
          v = v * 10 + d;
          ++i;
        }
        out.push_back({Tok::kNum, "", v});
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '{') {
        out.push_back({Tok::kName, name(i), 0});
      } else if (c == '"') {
        const size_t end = s_.find('"', i + 1);
        if (end == std::string::npos) fail(file_, line_, "unterminated string");
        // The text runs to the next quote and is stored without the quotes; there are no escapes.
        out.push_back({Tok::kString, s_.substr(i + 1, end - i - 1), 0});
        i = end + 1;
      } else if (c == '\'') {
        out.push_back({Tok::kPrime, "'", 0});
        ++i;
      } else if (s_.compare(i, 2, ":=") == 0 || s_.compare(i, 2, "..") == 0) {
        // Comes before the single characters, or ":=" would be split into ":" and "=".
        out.push_back({Tok::kPunct, s_.substr(i, 2), 0});
        i += 2;
      } else if (std::string_view("+-*/%^(),:=").find(c) != std::string_view::npos) {
        out.push_back({Tok::kPunct, std::string(1, c), 0});
        ++i;
      } else if (s_.compare(i, 2, "\xC2\xB7") == 0) {
        fail(file_, line_, "a product is written '\xC3\x97', not '\xC2\xB7'");
      } else {
        fail(file_, line_, std::string("unexpected character '") + c + "'");
      }
      if (out.size() > first) out.back().line = line_;
    }
    // The closing kEnd token lets the parser look ahead without checking for an empty list.
    out.push_back({Tok::kEnd, "", 0, line_});
    return out;
  }

 private:
  int line_at(size_t offset) const {
    int line = line_;
    for (const auto& [start, number] : starts_) {
      if (start <= offset) line = number;
    }
    return line;
  }

  // A name: letters, digits, '_', '{…}' templates and '.' between a table and a column name.
  std::string name(size_t& i) {
    // Advances the caller's index past the name.
    std::string out;
    while (i < s_.size()) {
      const char c = s_[i];
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        out += c;
        ++i;
      } else if (c == '{') {
        const size_t end = s_.find('}', i);
        if (end == std::string::npos) fail(file_, line_, "unterminated '{' in a name");
        // Keeps the braces and what is between them as they stand; expand_name evaluates them once
        // the index variables have values. Templates do not nest, as the first '}' closes.
        out += s_.substr(i, end - i + 1);
        i = end + 1;
      } else if (c == '.' && i + 1 < s_.size() &&
                 std::isalpha(static_cast<unsigned char>(s_[i + 1]))) {
        // Reached when a letter follows the dot, so "a..b" ends the name after "a" and leaves ".."
        // to be read as the range sign.
        out += c;
        ++i;
      } else {
        break;
      }
    }
    return out;
  }

  std::string s_, file_;
  int line_;
  LineStarts starts_;
};

// ---- Syntax trees ---------------------------------------------------------------------------

struct Syn {
  // The fields are shared between kinds: kPow keeps its exponent in num, kSum keeps its variable
  // in name and first, last and term in kids, and kBin uses op ':' for a pair i:j.
  enum class K { kNum, kName, kCall, kSum, kNeg, kBin, kPow } k;
  uint64_t num = 0;
  std::string name;
  bool prime = false;
  char op = 0;
  std::vector<Syn> kids;
  int line = 0;  // names and calls: the source line of the name
};

// Recursive descent with one function per level of binding: expr for + and −, term for *, / and %,
// unary for the minus sign and ^, primary for the rest. parse_source uses the small token
// functions directly for the start of each line.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string file, int line)
      : t_(std::move(tokens)), file_(std::move(file)), line_(line) {}

  // Clamped to the last token, so looking past the end gives kEnd again.
  const Token& peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
  bool at_punct(const char* p, size_t ahead = 0) const {
    return peek(ahead).tok == Tok::kPunct && peek(ahead).text == p;
  }
  bool at_end() const { return peek().tok == Tok::kEnd; }
  // Stays on kEnd once it is reached, so repeated calls at the end are harmless.
  Token take() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
  void expect(const char* p) {
    if (!at_punct(p)) fail(file_, line_, std::string("expected '") + p + "'");
    ++pos_;
  }
  uint64_t number() {
    if (peek().tok != Tok::kNum) fail(file_, line_, "expected a number");
    return take().num;
  }
  std::string plain_name() {
    if (peek().tok != Tok::kName) fail(file_, line_, "expected a name");
    return take().text;
  }

  // Builds a tree that leans left: a − b − c becomes (a − b) − c. Stops at the first token it
  // cannot use, so the caller has to check what follows.
  Syn expr() {
    Syn lhs = term();
    while (at_punct("+") || at_punct("-")) {
      const char op = take().text[0];
      lhs = Syn{Syn::K::kBin, 0, "", false, op, {std::move(lhs), term()}};
    }
    return lhs;
  }

 private:
  // A call's argument: an expression, or a pair "i:j" of them.
  Syn argument() {
    // Pairs are parsed for any call, and Q is the one that accepts them; elsewhere the ':'
    // operator is refused during instantiation.
    Syn first = expr();
    if (!at_punct(":")) return first;
    take();
    return Syn{Syn::K::kBin, 0, "", false, ':', {std::move(first), expr()}};
  }

  Syn term() {
    Syn lhs = unary();
    while (at_punct("*") || at_punct("/") || at_punct("%")) {
      const char op = take().text[0];
      lhs = Syn{Syn::K::kBin, 0, "", false, op, {std::move(lhs), unary()}};
    }
    return lhs;
  }
  Syn unary() {
    if (at_punct("-")) {
      take();
      // The operand is parsed with its exponent first, so −x^2 means −(x^2).
      return Syn{Syn::K::kNeg, 0, "", false, 0, {unary()}};
    }
    Syn base = primary();
    if (at_punct("^")) {
      take();
      const uint64_t e = number();
      if (e < 2 || e > 64) fail(file_, line_, "exponent must be 2..64");
      // Takes one exponent. In x^2^3 the second '^' is left over, and the caller reports it as
      // unexpected.
      return Syn{Syn::K::kPow, e, "", false, 0, {std::move(base)}};
    }
    return base;
  }
  Syn primary() {
    if (peek().tok == Tok::kNum) return Syn{Syn::K::kNum, take().num, "", false, 0, {}};
    if (at_punct("(")) {
      take();
      Syn inner = expr();
      expect(")");
      return inner;
    }
    if (peek().tok == Tok::kName) {
      const Token token = take();
      Syn s{Syn::K::kName, 0, token.text, false, 0, {}, token.line};
      // "sum" has been taken already, so the tokens ahead are "(", the variable and "=". Without
      // the "=" this is an ordinary call of a function named sum.
      if (s.name == "sum" && at_punct("(") && peek(1).tok == Tok::kName && at_punct("=", 2)) {
        // sum(v = a..b: term): the terms for v = a, a + 1, …, b added up.
        take();
        s.k = Syn::K::kSum;
        s.name = take().text;
        take();
        // Ends at "..", which is no operator, so both bounds can be full index expressions.
        s.kids.push_back(expr());
        expect("..");
        s.kids.push_back(expr());
        expect(":");
        s.kids.push_back(expr());
        expect(")");
        return s;
      }
      if (at_punct("(")) {
        take();
        s.k = Syn::K::kCall;
        if (!at_punct(")")) {
          s.kids.push_back(argument());
          while (at_punct(",")) {
            take();
            s.kids.push_back(argument());
          }
        }
        expect(")");
      } else if (peek().tok == Tok::kPrime) {
        take();
        // A prime is accepted after a name but not after a call or a parenthesis.
        s.prime = true;
      }
      return s;
    }
    fail(file_, line_, "expected a value");
  }

  std::vector<Token> t_;
  std::string file_;
  int line_;
  size_t pos_ = 0;
};

// ---- Instantiation --------------------------------------------------------------------------

using Env = std::map<std::string, int64_t>;

// The meaning of value depends on op: the constant itself, the exponent of kPow, or the index of a
// round constant. Column nodes keep their column index there.
ExprPtr make(Op op, ExprPtr a = nullptr, ExprPtr b = nullptr, uint64_t value = 0) {
  auto e = std::make_shared<Expr>();
  e->op = op;
  e->a = std::move(a);
  e->b = std::move(b);
  e->value = value;
  return e;
}

ExprPtr constant(int64_t v) {
  // Maps a signed integer into the field, −3 to p − 3. The last reduction keeps the result below p
  // even if the subtraction yields p.
  const uint64_t c = v >= 0 ? static_cast<uint64_t>(v) % kP : kP - (static_cast<uint64_t>(-v) % kP);
  return make(Op::kConst, nullptr, nullptr, c % kP);
}

// A shorthand written with a prime: every column it names, taken from the next row.
ExprPtr next_row(const ExprPtr& e, const std::string& file, int line) {
  if (e->op == Op::kMain || e->op == Op::kAux) {
    // Expressions span two rows, current and next, so a second prime has nothing to refer to.
    if (e->next) fail(file, line, "a shorthand with a prime names a next-row value already");
    auto n = std::make_shared<Expr>(*e);
    n->next = true;
    return n;
  }
  // Constants and challenges are the same in both rows, so these leaves are shared. Inner nodes
  // are copied on the way down instead of edited, which leaves the original expression on the
  // current row.
  if (!e->a) return e;
  auto n = std::make_shared<Expr>(*e);
  n->a = next_row(e->a, file, line);
  if (e->b) n->b = next_row(e->b, file, line);
  return n;
}

// table records the table in force at the definition. Unqualified columns in the body are looked
// up there, whatever table the shorthand is used from.
struct Let {
  std::vector<std::string> params;  // arguments of a function, or a family's index variable
  Syn body;
  std::string table;
  bool family = false;
};

const std::string kDegreeLoweringTable = "DegreeLoweringTable";

// How long a shorthand lasts: the whole source, its section, or its table's run of lines.
enum class Scope { kSource, kSection, kTable };

// Turns syntax trees into expressions by replacing shorthands, index variables and names.
// Definitions must come before their use, and each lasts until its scope is cleared. The catalog
// is held by reference and must outlive this object.
class Instantiator {
 public:
  Instantiator(const Catalog& catalog, const std::string& file) : catalog_(catalog), file_(file) {}

  // A name "Prefix{v}Suffix" defines a family: Prefix3Suffix binds v = 3.
  void define(const std::string& name, Let let, Scope where, int line) {
    // Checks every scope still alive, so an inner shorthand cannot shadow an outer one. After
    // end_table or end_section the name is free again.
    if (find_let(name, nullptr) != nullptr) fail(file_, line, "'" + name + "' defined twice");
    line_ = line;
    check_named_constants(let.body);
    auto& scope = where == Scope::kSource    ? source_lets_
                  : where == Scope::kSection ? section_lets_
                                             : table_lets_;
    if (const size_t open = name.find('{'); open != std::string::npos) {
      const size_t close = name.find('}', open);
      // For a name "A{v}B" this yields prefix "A", suffix "B" and the single parameter v,
      // replacing any parameters given in parentheses.
      let.params = {name.substr(open + 1, close - open - 1)};
      let.family = true;
      scope.push_back({name.substr(0, open), name.substr(close + 1), true, std::move(let)});
    } else {
      scope.push_back({name, "", false, std::move(let)});
    }
  }
  void end_table() { table_lets_.clear(); }
  // Shorthands of the whole source survive; those of the section and of its last table go.
  void end_section() {
    table_lets_.clear();
    section_lets_.clear();
  }

  // Entry point for one constraint. It sets the line that errors deeper in the recursion report.
  ExprPtr build(const Syn& s, const Env& env, const std::string& table, int line) {
    line_ = line;
    return go(s, env, table);
  }

  // Evaluates index expressions in int64_t, not in the field. Names must be bound in env; columns
  // and challenges are refused. Division truncates towards zero as in C++, so −1 / 2 is 0 and −1 %
  // 4 is −1.
  int64_t integer(const Syn& s, const Env& env) {
    switch (s.k) {
      case Syn::K::kNum: return static_cast<int64_t>(s.num);
      case Syn::K::kName: {
        const auto it = env.find(s.name);
        if (it == env.end() || s.prime) fail(file_, line_, "'" + s.name + "' is not an integer");
        return it->second;
      }
      case Syn::K::kNeg: return -integer(s.kids[0], env);
      case Syn::K::kBin: {
        const int64_t a = integer(s.kids[0], env), b = integer(s.kids[1], env);
        if ((s.op == '/' || s.op == '%') && b == 0) fail(file_, line_, "division by zero");
        switch (s.op) {
          case '+': return a + b;
          case '-': return a - b;
          case '*': return a * b;
          case '/': return a / b;
          default: return a % b;
        }
      }
      default: fail(file_, line_, "not an integer expression");
    }
  }

  // Replaces each "{expr}" in a name by the expression's decimal value.
  std::string expand_name(const std::string& raw, const Env& env) {
    std::string out;
    for (size_t i = 0; i < raw.size();) {
      if (raw[i] != '{') {
        out += raw[i++];
        continue;
      }
      // The lexer refuses a name with an unclosed '{', so a '}' is found here.
      const size_t end = raw.find('}', i);
      const std::string inner = raw.substr(i + 1, end - i - 1);
      Parser p(Lexer(inner, file_, line_).run(), file_, line_);
      const Syn s = p.expr();
      if (!p.at_end()) fail(file_, line_, "bad index expression '" + inner + "'");
      // With i = 2, "StackRegister{i + 1}" becomes "StackRegister3".
      out += std::to_string(integer(s, env));
      i = end + 1;
    }
    return out;
  }

 private:
  // Builds the expression for one syntax node. env holds the index variables in reach, and table
  // is where unqualified column names are looked up.
  ExprPtr go(const Syn& s, const Env& env, const std::string& table) {
    switch (s.k) {
      case Syn::K::kNum: return make(Op::kConst, nullptr, nullptr, s.num);
      case Syn::K::kNeg: return make(Op::kNeg, go(s.kids[0], env, table));
      case Syn::K::kPow: return make(Op::kPow, go(s.kids[0], env, table), nullptr, s.num);
      case Syn::K::kBin: {
        // Field division is not offered, so a quotient is legal inside index expressions alone,
        // which go through integer().
        if (s.op == '/' || s.op == '%') fail(file_, line_, "'/' and '%' are for indices only");
        if (s.op == ':') fail(file_, line_, "a pair 'i:j' is an argument of Q only");
        const Op op = s.op == '+' ? Op::kAdd : s.op == '-' ? Op::kSub : Op::kMul;
        return make(op, go(s.kids[0], env, table), go(s.kids[1], env, table));
      }
      case Syn::K::kCall: return call(s, env, table);
      case Syn::K::kSum: {
        const int64_t first = integer(s.kids[0], env), last = integer(s.kids[1], env);
        ExprPtr total;
        for (int64_t v = first; v <= last; ++v) {
          // Works on a copy, so the variable hides an outer one of the same name inside the term
          // and is gone after the sum.
          Env inner = env;
          inner[s.name] = v;
          ExprPtr term = go(s.kids[2], inner, table);
          // Both bounds count: 0..2 gives (t0 + t1) + t2. If first is above last, total stays null
          // and the sum is the constant 0.
          total = total ? make(Op::kAdd, total, term) : term;
        }
        return total ? total : constant(0);
      }
      case Syn::K::kName: return name(s, env, table);
    }
    fail(file_, line_, "bad expression");
  }

  // A named constant: opcode(mnemonic) or mode(Name), unless a shorthand hides the function.
  bool is_named_constant(const Syn& s) const {
    return s.k == Syn::K::kCall && (s.name == "opcode" || s.name == "mode") &&
           find_let(s.name, nullptr) == nullptr;
  }

  // The value of a named constant, which keeps its source form for the listing.
  ExprPtr named_constant(const Syn& s) {
    const bool opcode = s.name == "opcode";
    // Prefers the name's own line, since a long expression can run over several source lines.
    const int line = s.line != 0 ? s.line : line_;
    // The argument is taken as a literal name, not evaluated, so templates, dotted names and
    // primes are refused.
    if (s.kids.size() != 1 || s.kids[0].k != Syn::K::kName || s.kids[0].prime ||
        s.kids[0].name.find_first_of("{.") != std::string::npos) {
      fail(file_, line,
           opcode ? "opcode takes an instruction's mnemonic" : "mode takes a hash-table mode");
    }
    const std::string& arg = s.kids[0].name;
    const std::optional<uint64_t> value =
        opcode ? catalog_.opcode(arg) : catalog_.hash_table_mode(arg);
    if (!value) {
      fail(file_, line,
           (opcode ? "unknown instruction '" : "unknown hash-table mode '") + arg + "'");
    }
    auto e = std::make_shared<Expr>();
    e->op = Op::kConst;
    e->value = *value;
    e->name = s.name + "(" + arg + ")";
    return e;
  }

  // Resolves the named constants of a shorthand's body where it is defined, so that a wrong
  // name is reported at the definition's line.
  void check_named_constants(const Syn& s) {
    if (is_named_constant(s)) {
      (void)named_constant(s);
      return;
    }
    for (const Syn& k : s.kids) check_named_constants(k);
  }

  ExprPtr call(const Syn& s, const Env& env, const std::string& table) {
    if (is_named_constant(s)) return named_constant(s);
    int64_t unused = 0;
    // Passing a non-null pointer makes the search cover family members too; such a match is
    // rejected below, because families take no arguments in parentheses.
    const Let* let = find_let(s.name, &unused);
    if (s.name == "Q" && let == nullptr) {
      // Q(i:j, …): W(st0' − st(π0), …, st15' − st(π15)), πi = j for a listed pair i:j, else i;
      // st is ProcessorTable.StackRegister.
      std::vector<int64_t> pi(16);
      for (int64_t i = 0; i < 16; ++i) pi[static_cast<size_t>(i)] = i;
      std::set<int64_t> listed;
      for (const Syn& pair : s.kids) {
        if (pair.k != Syn::K::kBin || pair.op != ':') fail(file_, line_, "Q takes pairs i:j");
        const int64_t i = integer(pair.kids[0], env), j = integer(pair.kids[1], env);
        // insert reports whether i is new, so each left side may be listed once. The right sides
        // may repeat. Q(0:1, 1:0) compares st0' with st1 and st1' with st0, and the other fourteen
        // registers with themselves.
        if (i < 0 || i > 15 || j < 0 || j > 15 || !listed.insert(i).second) {
          fail(file_, line_, "Q's pairs name distinct registers 0..15");
        }
        pi[static_cast<size_t>(i)] = j;
      }
      ExprPtr total;
      for (size_t i = 0; i < 16; ++i) {
        auto weight = std::make_shared<Expr>();
        weight->op = Op::kChallenge;
        weight->name = "HashStateWeight" + std::to_string(i);
        ExprPtr diff = make(Op::kSub, register_value(static_cast<int64_t>(i), true),
                            register_value(pi[i], false));
        ExprPtr term = make(Op::kMul, weight, diff);
        total = total ? make(Op::kAdd, total, term) : term;
      }
      return total;
    }
    if (s.name == "W" && let == nullptr) {  // W(x0, …): HashStateWeight0 × x0 + …
      if (s.kids.empty() || s.kids.size() > 16) fail(file_, line_, "W takes 1..16 values");
      ExprPtr total;
      for (size_t i = 0; i < s.kids.size(); ++i) {
        auto weight = std::make_shared<Expr>();
        weight->op = Op::kChallenge;
        weight->name = "HashStateWeight" + std::to_string(i);
        if (!catalog_.challenge(weight->name)) fail(file_, line_, "no challenge " + weight->name);
        // Arguments of W are field expressions, built with the caller's variables and table. That
        // is why W is handled before the arguments are evaluated as integers.
        ExprPtr term = make(Op::kMul, weight, go(s.kids[i], env, table));
        total = total ? make(Op::kAdd, total, term) : term;
      }
      return total;
    }
    std::vector<int64_t> args;
    for (const Syn& k : s.kids) args.push_back(integer(k, env));
    if (s.name == "K" && let == nullptr) {  // K(r, i): Tip5 round constant 16 r + i
      if (args.size() != 2 || args[0] < 0 || args[0] > 4 || args[1] < 0 || args[1] > 15) {
        fail(file_, line_, "K takes a round 0..4 and a position 0..15");
      }
      // Keeps the index instead of the constant's value: K(2, 3) is 16 × 2 + 3 = 35, and the
      // largest is 79.
      return make(Op::kRoundConstant, nullptr, nullptr,
                  static_cast<uint64_t>(16 * args[0] + args[1]));
    }
    if (let == nullptr || let->family) fail(file_, line_, "unknown function '" + s.name + "'");
    if (let->params.size() != args.size()) fail(file_, line_, "wrong argument count for " + s.name);
    // Starts empty, so the body sees its own parameters and none of the caller's index variables.
    Env inner;
    for (size_t i = 0; i < args.size(); ++i) inner[let->params[i]] = args[i];
    return go(let->body, inner, let->table);
  }

  // ProcessorTable.StackRegister k of the current or the next row.
  ExprPtr register_value(int64_t k, bool next) {
    const std::string name = "StackRegister" + std::to_string(k);
    // Checked against the catalog so that a missing register is reported here, with the line of
    // the constraint.
    const std::optional<Column> c = catalog_.column("ProcessorTable", name);
    if (!c) fail(file_, line_, "no column ProcessorTable." + name);
    auto e = std::make_shared<Expr>();
    e->op = Op::kMain;
    e->table = "ProcessorTable";
    e->name = name;
    e->next = next;
    e->value = static_cast<uint64_t>(c->index);
    return e;
  }

  // Tries the meanings of an unqualified name in a fixed order: index variable, shorthand, p,
  // challenge, column of the current table, derived column. The first match wins, so a shorthand
  // can hide a challenge or column. A name with a dot goes straight to the column lookup.
  ExprPtr name(const Syn& s, const Env& env, const std::string& table) {
    const std::string full = expand_name(s.name, env);
    std::string tab = table, col = full;
    if (const size_t dot = full.find('.'); dot != std::string::npos) {
      tab = full.substr(0, dot);
      col = full.substr(dot + 1);
    } else {
      if (const auto it = env.find(full); it != env.end()) {
        if (s.prime) fail(file_, line_, "an integer has no next-row value");
        return constant(it->second);
      }
      int64_t member = 0;
      if (const Let* let = find_let(full, &member); let != nullptr) {
        if (!let->family && !let->params.empty())
          fail(file_, line_, "'" + full + "' needs arguments");
        Env inner;
        if (let->family) inner[let->params[0]] = member;
        ExprPtr e = go(let->body, inner, let->table);
        // The prime applies to the whole expansion, so each column in it moves to the next row.
        return s.prime ? next_row(e, file_, line_) : e;
      }
      if (full == "p") {  // the characteristic, 0 as a field element; written as "p − c"
        auto e = std::make_shared<Expr>();
        e->op = Op::kConst;
        // Leaves the value to Expr's default and keeps the name, so the node can still be told
        // from a literal 0.
        e->name = "p";
        return e;
      }
      if (catalog_.challenge(full)) {
        if (s.prime) fail(file_, line_, "a challenge has no next-row value");
        auto e = std::make_shared<Expr>();
        e->op = Op::kChallenge;
        e->name = full;
        return e;
      }
    }
    std::optional<Column> c = catalog_.column(tab, col);
    if (!c && full.find('.') == std::string::npos) {
      // Derived columns have names unique across the tables and are written unqualified.
      c = catalog_.column(kDegreeLoweringTable, col);
      if (c) tab = kDegreeLoweringTable;
    }
    if (!c)
      fail(file_, line_, "unknown column '" + col + "' of " + (tab.empty() ? "no table" : tab));
    auto e = std::make_shared<Expr>();
    e->op = c->aux ? Op::kAux : Op::kMain;
    e->table = tab;
    e->name = col;
    e->next = s.prime;
    // The index stored here is the catalog's position in the master table, not within the single
    // table.
    e->value = static_cast<uint64_t>(c->index);
    return e;
  }

  // A plain shorthand has its full name in prefix and an empty suffix.
  struct Named {
    std::string prefix, suffix;
    bool family;
    Let let;
  };

  // The let a name refers to: a plain let of that name, else a family with that member, whose
  // index goes to *member. With member == nullptr, only a plain let or a family pattern of
  // exactly that name counts (the test for a definition).
  const Let* find_let(const std::string& name, int64_t* member) const {
    // Searched from the narrowest scope to the widest.
    const auto scopes = {&table_lets_, &section_lets_, &source_lets_};
    for (const auto* scope : scopes) {
      for (const Named& n : *scope) {
        const std::string own =
            n.family ? n.prefix + "{" + n.let.params[0] + "}" + n.suffix : n.prefix;
        if (own == name && (!n.family || member == nullptr)) return &n.let;
      }
    }
    if (member == nullptr) return nullptr;
    // Runs after the pass over plain names in all scopes, so a plain shorthand beats a family that
    // also matches.
    for (const auto* scope : scopes) {
      for (const Named& n : *scope) {
        // The length test demands at least one character between prefix and suffix and keeps the
        // two from overlapping in a short name.
        if (!n.family || name.size() <= n.prefix.size() + n.suffix.size() ||
            !name.starts_with(n.prefix) || !name.ends_with(n.suffix)) {
          continue;
        }
        const std::string mid =
            name.substr(n.prefix.size(), name.size() - n.prefix.size() - n.suffix.size());
        // Only decimal digits count as an index. With prefix "A" and suffix "B", "A12B" gives 12,
        // while "AxB" is no member.
        if (mid.find_first_not_of("0123456789") != std::string::npos) continue;
        *member = std::stoll(mid);
        return &n.let;
      }
    }
    return nullptr;
  }

  const Catalog& catalog_;
  std::string file_;
  int line_ = 0;
  std::vector<Named> source_lets_, section_lets_, table_lets_;
};

Kind parse_kind(const std::string& s, const std::string& file, int line) {
  for (int k = 0; k < kKindCount; ++k) {
    if (s == kind_name(static_cast<Kind>(k))) return static_cast<Kind>(k);
  }
  fail(file, line, "unknown section '" + s + "'");
}

}  // namespace

const char* kind_name(Kind kind) {
  // Indexed by the enum's value, so the order must follow Kind. parse_kind reads the same names
  // back.
  static const char* const kNames[] = {"initial", "consistency", "transition", "terminal"};
  return kNames[static_cast<int>(kind)];
}

// Computes the degree in the row's cells from the shape of the tree, so it is an upper bound: x −
// x counts as 1. For (a × b − c)^3 with columns a, b and c it gives max(2, 1) × 3 = 6.
int degree_of(const Expr& e) {
  switch (e.op) {
    case Op::kConst:
    case Op::kRoundConstant:
    case Op::kChallenge: return 0;
    case Op::kMain:
    case Op::kAux: return 1;
    case Op::kNeg: return degree_of(*e.a);
    case Op::kAdd:
    case Op::kSub: return std::max(degree_of(*e.a), degree_of(*e.b));
    case Op::kMul: return degree_of(*e.a) + degree_of(*e.b);
    case Op::kPow: return degree_of(*e.a) * static_cast<int>(e.value);
  }
  return 0;
}

ConstraintSet parse_source(const std::string& text, const std::string& file,
                           const Catalog& catalog) {
  // Logical lines: a line that starts with white space continues the one before.
  struct LogicalLine {
    int number;
    std::string text;  // normalised
    LineStarts starts;
  };
  std::vector<LogicalLine> lines;
  {
    int number = 0;
    size_t pos = 0;
    // Includes pos == size, where an empty last line is read and skipped as blank. A last line
    // without a newline sets pos past the end, which stops the loop.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      ++number;
      pos = end + 1;
      // Cuts at the first '#', even one inside a quoted label.
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
      // Skipped lines still count in number. They do not end a logical line, so a continuation may
      // follow a comment or an empty line.
      if (blank) continue;
      if ((line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
        LogicalLine& last = lines.back();
        // The blank keeps the last token of one line from joining the first of the next. The start
        // is noted after it, in normalised text, because the lexer measures its offsets there.
        last.text += " ";
        last.starts.emplace_back(last.text.size(), number);
        last.text += normalise(line);
      } else {
        lines.push_back({number, normalise(line), {{0, number}}});
      }
    }
  }

  ConstraintSet set;
  Instantiator inst(catalog, file);
  std::optional<Kind> kind;
  std::string table;
  // Handles the lines in order, since section, table and let lines change what later lines mean.
  for (const auto& [line, logical, starts] : lines) {
    Parser p(Lexer(logical, file, line, starts).run(), file, line);
    if (p.peek().tok == Tok::kName && p.peek().text == "section") {
      p.take();
      kind = parse_kind(p.plain_name(), file, line);
      set.count[static_cast<int>(*kind)] = static_cast<int>(p.number());
      // A new section begins without a table, so until a table line follows, shorthands get the
      // scope of the section.
      table.clear();
      inst.end_section();
    } else if (p.peek().tok == Tok::kName && p.peek().text == "table") {
      p.take();
      table = p.plain_name();
      inst.end_table();
    } else if (p.peek().tok == Tok::kName && p.peek().text == "let") {
      p.take();
      const std::string name = p.plain_name();
      Let let;
      let.table = table;
      if (p.at_punct("(")) {
        p.take();
        let.params.push_back(p.plain_name());
        while (p.at_punct(",")) {
          p.take();
          let.params.push_back(p.plain_name());
        }
        p.expect(")");
      }
      p.expect("=");
      let.body = p.expr();
      if (!p.at_end()) fail(file, line, "unexpected text after the expression");
      inst.define(name, std::move(let),
                  !kind           ? Scope::kSource
                  : table.empty() ? Scope::kSection
                                  : Scope::kTable,
                  line);
    } else if (p.peek().tok == Tok::kName && p.peek().text == "multipliers") {
      // multipliers k: a, b-c, …   (the declared degree of constraints a and b..c)
      p.take();
      if (!kind) fail(file, line, "multipliers outside a section");
      const int k = static_cast<int>(p.number());
      p.expect(":");
      while (!p.at_end()) {
        const uint64_t first = p.number();
        uint64_t last = first;
        if (p.at_punct("-")) {
          p.take();
          last = p.number();
        }
        // Takes both ends, so "3-5" declares 3, 4 and 5. emplace refuses an index that is present
        // already, which catches overlapping ranges.
        for (uint64_t i = first; i <= last; ++i) {
          if (!set.declared_degrees[static_cast<int>(*kind)]
                   .emplace(static_cast<int>(i), k)
                   .second) {
            fail(file, line, "multiplier of constraint " + std::to_string(i) + " declared twice");
          }
        }
        if (!p.at_end()) p.expect(",");
      }
    } else {
      if (!kind) fail(file, line, "constraint outside a section");
      auto& list = set.constraints[static_cast<int>(*kind)];
      const int first = static_cast<int>(p.number());
      int last = first;
      std::string var;
      if (p.at_punct("..")) {
        p.take();
        last = static_cast<int>(p.number());
        if (!(p.peek().tok == Tok::kName && p.take().text == "for"))
          fail(file, line, "expected 'for'");
        var = p.plain_name();
      }
      std::string label;
      if (p.peek().tok == Tok::kString) label = p.take().text;
      p.expect(":");
      std::optional<Syn> defined;
      // Looks one token past the name, as an expression may also start with a name.
      if (p.peek().tok == Tok::kName && p.at_punct(":=", 1)) {
        defined = Syn{Syn::K::kName, 0, p.take().text, false, 0, {}};
        p.take();
      }
      const Syn body = p.expr();
      if (!p.at_end()) fail(file, line, "unexpected text after the expression");
      for (int index = first; index <= last; ++index) {
        // Constraints must be written as 0, 1, 2, … without gaps. This makes the position in the
        // list equal to the index, which the degree check at the end relies on.
        if (index != static_cast<int>(list.size())) {
          fail(file, line, "constraint " + std::to_string(index) + " out of order");
        }
        Env env;
        // The variable counts from 0 whatever the first index is: in "5..7 for i", constraint 7
        // has i = 2.
        if (!var.empty()) env[var] = index - first;
        Constraint c{*kind, index, table, label, nullptr, nullptr, nullptr, 0, line};
        // Built again for each index, since the variable can select other columns each time.
        c.body = inst.build(body, env, table, line);
        if (defined) {
          c.defined = inst.build(*defined, env, table, line);
          if ((c.defined->op != Op::kMain && c.defined->op != Op::kAux) ||
              c.defined->table != kDegreeLoweringTable || c.defined->next) {
            fail(file, line, "':=' defines a derived column of the current row");
          }
          // The constraint is column − definition, which is zero exactly when the column holds the
          // value of its defining expression.
          c.value = make(Op::kSub, c.defined, c.body);
        } else {
          c.value = c.body;
        }
        c.degree = degree_of(*c.value);
        list.push_back(std::move(c));
      }
    }
  }

  for (int k = 0; k < kKindCount; ++k) {
    const auto& list = set.constraints[k];
    const auto& declared = set.declared_degrees[k];
    const std::string what = kind_name(static_cast<Kind>(k));
    // A section may come without constraints, as a bare count with multipliers; the next check
    // covers that case.
    if (!list.empty() && static_cast<int>(list.size()) != set.count[k]) {
      fail(file, 0,
           what + ": " + std::to_string(list.size()) + " constraints, section says " +
               std::to_string(set.count[k]));
    }
    // With no constraints to measure, every index needs a declared degree. Keys are distinct, so
    // the right number of them, all below the count, covers the section.
    if (list.empty() && static_cast<int>(declared.size()) != set.count[k]) {
      fail(file, 0,
           what + ": multipliers declared for " + std::to_string(declared.size()) + " of " +
               std::to_string(set.count[k]) + " constraints");
    }
    for (const auto& [index, degree] : declared) {
      // Comes before list[index] is used. For a section with constraints the list's size equals
      // the count, so the index is then within the list.
      if (index >= set.count[k]) fail(file, 0, what + ": multiplier beyond the section's count");
      // Compares the degree found from the tree with the declared one. Where constraints are
      // written out, those without a declared degree are accepted.
      if (!list.empty() && list[index].degree != degree) {
        fail(file, list[index].source_line,
             what + " constraint " + std::to_string(index) + " has degree " +
                 std::to_string(list[index].degree) + ", declared " + std::to_string(degree));
      }
    }
  }
  return set;
}

}  // namespace orvik_air::constraints::generator
