// The vector lane types against the scalar field operations, lane by lane. Levels the CPU does
// not run are skipped.
#if defined(__x86_64__)

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lumera/simd/simd.h"
#include "orvik_air/constraints/internal/row_lanes_avx2.h"
#include "orvik_air/constraints/internal/row_lanes_avx512.h"
#include "orvik_air/constraints/weighted_sum.h"

namespace orvik_air::constraints {
namespace {

using lumera::simd::Level;

// Checks each vector level against the scalar field code by running one table of expressions
// twice. ROW_LANES_OPERATIONS is expanded once with scalar variables, row by row, and once per
// level with lane variables, so both passes give results in the same order and compare index by
// index. Long sums and strided table access have their own functions per level, since the table
// only covers short expressions. The tests reach a level solely through the function pointers of
// LevelUnderTest, and the fixture checks the CPU before any of them is called.
constexpr uint64_t kP = BFieldElement::kP;

// Stored words at the edges of the reductions and of the vector code's word splits.
constexpr uint64_t kEdgeWords[] = {
    0,
    1,
    2,
    kP - 1,
    kP - 2,
    0xFFFF'FFFF,                // 2^32 - 1: the low half all ones
    uint64_t{1} << 32,          //
    uint64_t{1} << 63,          //
    0xFFFF'FFFF'0000'0000,      // the high half all ones (= p - 1)
    0xFFFF'FFFE'FFFF'FFFF,      // both halves' bits all ones but one
    (uint64_t{1} << 52) - 1,    // the split at 2^52
    uint64_t{1} << 52,          //
    (uint64_t{1} << 40) - 1,    // the split at 2^40
    0xFFFF'FFFE'FFFF'FFFF - 7,  //
};
// 14 words, of which p - 1 appears twice, as kP - 1 and as 0xFFFF'FFFF'0000'0000. An int, because
// the pair test counts with int and takes indices modulo it. Every word in the table is below p,
// the range expect_rows_match also demands of results.
constexpr int kEdges = sizeof(kEdgeWords) / sizeof(kEdgeWords[0]);

// The values of one call: a, b base and x, y extension values that vary by row; s, t, u
// scalars shared by all rows.
struct Inputs {
  // a, b, x and y must have equal lengths: the row count is taken from a alone, and the same index
  // is then used on all four. The length must also be a multiple of the level's lane count, or the
  // rows after the last full block are not compared.
  std::vector<BFieldElement> a, b;
  std::vector<XFieldElement> x, y;
  // One value for the whole call. The lane pass hands these to the operators as plain scalars,
  // which selects the mixed overloads such as B + BFieldElement and X * XFieldElement instead of
  // the lane-by-lane ones.
  BFieldElement s;
  XFieldElement t, u;
};

// Every operation, with B standing for a row-varying base value and X for an extension one.
// Each result goes through OUT(name, value).
#define ROW_LANES_OPERATIONS(OUT)                                                  \
  OUT("a + b", a + b)                                                              \
  OUT("a - b", a - b)                                                              \
  OUT("a * b", a* b)                                                               \
  OUT("-a", -a)                                                                    \
  OUT("a + s", a + s)                                                              \
  OUT("s + a", s + a)                                                              \
  OUT("a - s", a - s)                                                              \
  OUT("s - a", s - a)                                                              \
  OUT("a * s", a* s)                                                               \
  OUT("s * a", s* a)                                                               \
  OUT("x + y", x + y)                                                              \
  OUT("x - y", x - y)                                                              \
  OUT("x * y", x* y)                                                               \
  OUT("-x", -x)                                                                    \
  OUT("x + a", x + a)                                                              \
  OUT("a + x", a + x)                                                              \
  OUT("x - a", x - a)                                                              \
  OUT("a - x", a - x)                                                              \
  OUT("x * a", x* a)                                                               \
  OUT("a * x", a* x)                                                               \
  OUT("x + t", x + t)                                                              \
  OUT("t + x", t + x)                                                              \
  OUT("x - t", x - t)                                                              \
  OUT("t - x", t - x)                                                              \
  OUT("x * t", x* t)                                                               \
  OUT("t * x", t* x)                                                               \
  OUT("x + s", x + s)                                                              \
  OUT("s + x", s + x)                                                              \
  OUT("x - s", x - s)                                                              \
  OUT("s - x", s - x)                                                              \
  OUT("x * s", x* s)                                                               \
  OUT("s * x", s* x)                                                               \
  OUT("a + t", a + t)                                                              \
  OUT("t + a", t + a)                                                              \
  OUT("a - t", a - t)                                                              \
  OUT("t - a", t - a)                                                              \
  OUT("a * t", a* t)                                                               \
  OUT("t * a", t* a)                                                               \
  OUT("extension_product(x, y)", extension_product(x, y))                          \
  OUT("extension_product(x, t)", extension_product(x, t))                          \
  OUT("extension_product(t, x)", extension_product(t, x))                          \
  OUT("extension_product(x, x)", extension_product(x, x))                          \
  OUT("linear_combination, no constant",                                           \
      linear_combination({{a, x}, {s, y}, {b, t}, {s, u}}, {{b, y}, {a, u}}))      \
  OUT("linear_combination + s", linear_combination({{a, x}}, {{b, t}, {s, x}}, s)) \
  OUT("linear_combination + b", linear_combination({}, {{a, y}}, b))               \
  OUT("linear_combination of nothing", linear_combination({}, {}, a))              \
  OUT("sum_of_products, no constant",                                              \
      sum_of_products({{a, b}, {s, a}, {b, s}, {a, a}}, {{b, b}, {s, b}}))         \
  OUT("sum_of_products + s", sum_of_products({{a, s}}, {{b, a}}, s))               \
  OUT("sum_of_products + b", sum_of_products({}, {{s, b}}, a))                     \
  OUT("weighted sum", weighted_sum(t, a, u, x, t, y))                              \
  OUT("weighted sum of one base value", weighted_sum(u, b))

// The scalar twins of the helpers the table names.
XFieldElement weighted_sum(const XFieldElement& w0, BFieldElement v0, const XFieldElement& w1,
                           const XFieldElement& v1, const XFieldElement& w2,
                           const XFieldElement& v2) {
  // The expected value comes from the scalar WeightedSum, mixing one base and two extension values
  // in a single accumulator. LongSumsEqualTheSumsReducedAtEveryStep does not depend on that class:
  // it forms its expected sums with += and plain products.
  WeightedSum sum;
  sum.add(w0, v0);
  sum.add(w1, v1);
  sum.add(w2, v2);
  return sum.value();
}
XFieldElement weighted_sum(const XFieldElement& w, BFieldElement v) {
  WeightedSum sum;
  sum.add(w, v);
  return sum.value();
}

// Brings base and extension results to one type, so that a single Results can hold the whole
// table. The overload for XFieldElement passes its argument through. The lane side does the same
// with its two lane() overloads, where a B becomes an X with zero in the upper two planes.
XFieldElement lift(BFieldElement b) { return XFieldElement(b); }
XFieldElement lift(const XFieldElement& x) { return x; }

// A long sum over kLanes rows: term k has weight weights[k] and the value of column k, base
// (b) or extension (x), stored column-major with stride kLanes.
struct LongSum {
  // Its size is the number of terms, and every loop over a LongSum runs to it. extension needs
  // that many entries, b and x that many times kLanes. In the linear combination a weight serves
  // as the extension factor of the terms whose extension flag is false.
  std::vector<XFieldElement> weights;
  std::vector<bool> extension;
  // Filled for every term whatever extension[k] says, since the linear combination multiplies each
  // term by its base column. Row r of term k is at b[k * kLanes + r], and likewise in x: with 4
  // lanes, row 2 of term 3 is element 14.
  std::vector<BFieldElement> b;
  std::vector<XFieldElement> x;
  // Added once to each row of the linear combination; the weighted sum does not read it.
  BFieldElement constant;
};

// Results in table order, each one element a row.
using Results = std::vector<std::vector<XFieldElement>>;

// Returns out[operation][row], although it computes all operations of one row before going on to
// the next. The variables must carry exactly the names the table uses: a, b, s, x, y, t and u.
Results scalar_results(const Inputs& in, std::size_t rows) {
  Results out;
  for (std::size_t r = 0; r < rows; ++r) {
    const BFieldElement a = in.a[r], b = in.b[r], s = in.s;
    const XFieldElement x = in.x[r], y = in.y[r], t = in.t, u = in.u;
    // k restarts at 0 for each row and advances once per table entry, so it names the operation
    // within the row.
    std::size_t k = 0;
// The first row creates the entry for each operation and later rows append to it. In row 0 the
// entry k = 0 finds out.size() == 0 and adds a vector; in row 1 out already has every entry, so
// the value goes behind row 0's in out[0]. The three statements are not wrapped in a block, so the
// macro only fits where a plain sequence of statements does.
#define ROW_LANES_SCALAR_OUT(name, value)  \
  if (out.size() <= k) out.emplace_back(); \
  out[k++].push_back(lift(value));
    ROW_LANES_OPERATIONS(ROW_LANES_SCALAR_OUT)
#undef ROW_LANES_SCALAR_OUT
  }
  return out;
}

// Expands the table with the value argument dropped, so none of the operands has to exist here.
// The order is that of the results, which makes names[k] the label of got[k] and expected[k].
std::vector<std::string> operation_names() {
  std::vector<std::string> names;
#define ROW_LANES_NAME(name, value) names.push_back(name);
  ROW_LANES_OPERATIONS(ROW_LANES_NAME)
#undef ROW_LANES_NAME
  return names;
}

// One level's lane results, written once for each level: the body of the table instantiated
// with the level's types, compiled for its instructions.
#define ROW_LANES_LEVEL(ns, target)                                                              \
  namespace ns##_test {                                                                          \
    using namespace internal::ns;                                                                \
    target XFieldElement lane(const X& x, std::size_t r) {                                       \
      XFieldElement rows[kLanes];                                                                \
      store(x, rows);                                                                            \
      return rows[r];                                                                            \
    }                                                                                            \
    target XFieldElement lane(const B& b, std::size_t r) {                                       \
      X x{{b, broadcast(BFieldElement::zero()), broadcast(BFieldElement::zero())}};              \
      return lane(x, r);                                                                         \
    }                                                                                            \
    target X weighted_sum(const XFieldElement& w0, const B& v0, const XFieldElement& w1,         \
                          const X& v1, const XFieldElement& w2, const X& v2) {                   \
      internal::ns::WeightedSum sum;                                                             \
      sum.add(w0, v0);                                                                           \
      sum.add(w1, v1);                                                                           \
      sum.add(w2, v2);                                                                           \
      return sum.value();                                                                        \
    }                                                                                            \
    target X weighted_sum(const XFieldElement& w, const B& v) {                                  \
      internal::ns::WeightedSum sum;                                                             \
      sum.add(w, v);                                                                             \
      return sum.value();                                                                        \
    }                                                                                            \
    /* sum_k w_k v_k over kLanes rows, v_k of the extension values where */                      \
    /* extension[k], else of the base values. */                                                 \
    target std::vector<XFieldElement> long_weighted_sum(const LongSum& in) {                     \
      internal::ns::WeightedSum sum;                                                             \
      for (std::size_t k = 0; k < in.weights.size(); ++k) {                                      \
        if (in.extension[k]) {                                                                   \
          sum.add(in.weights[k], AuxRows(in.x.data(), in.weights.size(), kLanes)[k]);            \
        } else {                                                                                 \
          sum.add(in.weights[k], MainRows(in.b.data(), in.weights.size(), kLanes)[k]);           \
        }                                                                                        \
      }                                                                                          \
      const X v = sum.value();                                                                   \
      std::vector<XFieldElement> out;                                                            \
      for (std::size_t r = 0; r < kLanes; ++r) out.push_back(lane(v, r));                        \
      return out;                                                                                \
    }                                                                                            \
    /* sum of the first n_plus terms b_k x_k minus the others, plus the constant. */             \
    target std::vector<XFieldElement> long_linear_combination(const LongSum& in,                 \
                                                              std::size_t n_plus) {              \
      const MainRows main(in.b.data(), in.weights.size(), kLanes);                               \
      const AuxRows aux(in.x.data(), in.weights.size(), kLanes);                                 \
      /* The terms refer to their factors, which outlive the call. */                            \
      std::vector<B> b;                                                                          \
      std::vector<X> x;                                                                          \
      for (std::size_t k = 0; k < in.weights.size(); ++k) {                                      \
        b.push_back(main[k]);                                                                    \
        x.push_back(aux[k]);                                                                     \
      }                                                                                          \
      std::vector<internal::ns::ScaledTerm> terms;                                               \
      for (std::size_t k = 0; k < in.weights.size(); ++k) {                                      \
        /* Extension values from the rows or from the weights, the scalar shared by all rows. */ \
        terms.push_back(in.extension[k] ? internal::ns::ScaledTerm(b[k], x[k])                   \
                                        : internal::ns::ScaledTerm(b[k], in.weights[k]));        \
      }                                                                                          \
      const X v = linear_combination(terms.data(), n_plus, terms.data() + n_plus,                \
                                     terms.size() - n_plus, broadcast(in.constant));             \
      std::vector<XFieldElement> out;                                                            \
      for (std::size_t r = 0; r < kLanes; ++r) out.push_back(lane(v, r));                        \
      return out;                                                                                \
    }                                                                                            \
    /* Column j of a table, as MainRows and AuxRows read it and store writes it. */              \
    target std::vector<XFieldElement> main_column(const std::vector<BFieldElement>& table,       \
                                                  std::size_t columns, std::size_t stride,       \
                                                  std::size_t first_row, std::size_t j) {        \
      const MainRows rows(table.data() + first_row, columns, stride);                            \
      EXPECT_EQ(rows.size(), columns);                                                           \
      const B v = rows[j];                                                                       \
      std::vector<XFieldElement> out;                                                            \
      for (std::size_t r = 0; r < kLanes; ++r) out.push_back(lane(v, r));                        \
      return out;                                                                                \
    }                                                                                            \
    target std::vector<XFieldElement> aux_column(const std::vector<XFieldElement>& table,        \
                                                 std::size_t columns, std::size_t stride,        \
                                                 std::size_t first_row, std::size_t j) {         \
      const AuxRows rows(table.data() + first_row, columns, stride);                             \
      EXPECT_EQ(rows.size(), columns);                                                           \
      std::vector<XFieldElement> out(kLanes + 2, XFieldElement(BFieldElement(77)));              \
      store(rows[j], out.data() + 1);                                                            \
      return out;                                                                                \
    }                                                                                            \
    /* Rows r .. r + kLanes of the inputs. */                                                    \
    target Results results(const Inputs& in, std::size_t first) {                                \
      const B a = MainRows(in.a.data() + first, 1, 0)[0],                                        \
              b = MainRows(in.b.data() + first, 1, 0)[0];                                        \
      const X x = AuxRows(in.x.data() + first, 1, 0)[0],                                         \
              y = AuxRows(in.y.data() + first, 1, 0)[0];                                         \
      const BFieldElement s = in.s;                                                              \
      const XFieldElement t = in.t, u = in.u;                                                    \
      Results out;                                                                               \
      ROW_LANES_OPERATIONS(ROW_LANES_LANE_OUT)                                                   \
      return out;                                                                                \
    }                                                                                            \
  }

// Defined after ROW_LANES_LEVEL, whose body uses it, which works because a macro body is expanded
// only where the macro is invoked; it has to stand before the first ROW_LANES_LEVEL invocation.
// The expression is evaluated once into v, a B or an X, and lane() then picks the overload. The
// braces give each v its own scope, as the table puts many of them in one function.
#define ROW_LANES_LANE_OUT(name, value)                                        \
  {                                                                            \
    const auto v = value;                                                      \
    out.emplace_back();                                                        \
    for (std::size_t r = 0; r < kLanes; ++r) out.back().push_back(lane(v, r)); \
  }

// Creates lanes_avx2_test and lanes_avx512_test, so both levels are in the binary together and the
// choice is made at run time. Inside them WeightedSum is spelled with its full namespace, because
// the using directive makes the level's class visible next to constraints::WeightedSum and the
// bare name would be ambiguous. The weighted_sum functions declared there hide the scalar ones
// above, so the same table text resolves to the lane versions.
ROW_LANES_LEVEL(lanes_avx2, ORVIK_LANES_AVX2_FN)
ROW_LANES_LEVEL(lanes_avx512, ORVIK_LANES_AVX512_FN)

struct LevelUnderTest {
  // The lowest level the CPU must report for the function pointers below to be called.
  Level level;
  // Rows handled by one call of results; the tests size and step their inputs by it, so no lane
  // count is written into them.
  std::size_t lanes;
  // The signatures use scalar elements and vectors of them, never B or X. Code that calls through
  // these pointers therefore needs neither the level's types nor its instructions.
  Results (*results)(const Inputs&, std::size_t first);
  std::vector<XFieldElement> (*long_weighted_sum)(const LongSum&);
  std::vector<XFieldElement> (*long_linear_combination)(const LongSum&, std::size_t n_plus);
  // The arguments are the table, columns, stride, first row and column j, four of them plain
  // std::size_t, so a swapped pair would still compile. The result has one element per lane.
  std::vector<XFieldElement> (*main_column)(const std::vector<BFieldElement>&, std::size_t,
                                            std::size_t, std::size_t, std::size_t);
  // Same arguments as main_column, but the result has lanes + 2 elements: a guard, the stored
  // rows, and a second guard.
  std::vector<XFieldElement> (*aux_column)(const std::vector<XFieldElement>&, std::size_t,
                                           std::size_t, std::size_t, std::size_t);
};

// Fills LevelUnderTest by position, so the order here must follow the order of its members.
// main_column and aux_column differ in type and cannot be exchanged unnoticed, but long sums and
// tables added later with equal signatures could be.
#define ROW_LANES_LEVEL_UNDER_TEST(level, ns)                                             \
  {                                                                                       \
    level, internal::ns::kLanes, ns##_test::results, ns##_test::long_weighted_sum,        \
        ns##_test::long_linear_combination, ns##_test::main_column, ns##_test::aux_column \
  }

// A further level needs both a ROW_LANES_LEVEL expansion, which creates its functions, and an
// entry here, which makes the tests run on it.
const LevelUnderTest kLevels[] = {
    ROW_LANES_LEVEL_UNDER_TEST(Level::kAvx2, lanes_avx2),
    ROW_LANES_LEVEL_UNDER_TEST(Level::kAvx512, lanes_avx512),
};

// Each TEST_P of this fixture runs once per entry of kLevels, with the entry available through
// GetParam().
class RowLanes : public testing::TestWithParam<LevelUnderTest> {
 protected:
  void SetUp() override {
    // Relies on Level values being ordered, a CPU at one level also running those below it. A skip
    // in SetUp keeps GoogleTest from entering the test body, so instructions the processor does
    // not have are not executed.
    if (lumera::simd::cpu_level() < GetParam().level) GTEST_SKIP() << "the CPU lacks the level";
  }
};

// Every operation on `in`'s rows, kLanes at a time, equals the scalar one row by row.
void expect_rows_match(const LevelUnderTest& level, const Inputs& in) {
  // The scalar pass covers all rows at once, the lane pass one block at a time. With 4 lanes and
  // first = 8, lane r = 2 is compared with expected[k][10].
  const std::size_t rows = in.a.size();
  const Results expected = scalar_results(in, rows);
  const std::vector<std::string> names = operation_names();
  for (std::size_t first = 0; first + level.lanes <= rows; first += level.lanes) {
    const Results got = level.results(in, first);
    // Guards the indexing got[k][r] below. A failed ASSERT leaves only this helper, not the
    // calling test, so the caller goes on with its next set of inputs.
    ASSERT_EQ(got.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      for (std::size_t r = 0; r < level.lanes; ++r) {
        const XFieldElement& g = got[k][r];
        // Equality alone is not enough: each stored word must also be below p, so that a lane
        // result left unreduced is reported even where the comparison would accept it.
        if (g == expected[k][first + r]) {
          for (const BFieldElement c : g.coefficients) ASSERT_LT(c.raw(), kP);
          continue;
        }
        // Prints the operation, the row and every operand, enough to repeat the failing case by
        // hand. The return then ends this set of inputs at its first mismatch, as one broken
        // operation would otherwise report many rows.
        ADD_FAILURE() << names[k] << ", row " << first + r << ": " << g << " instead of "
                      << expected[k][first + r] << "; a=" << in.a[first + r].raw()
                      << " b=" << in.b[first + r].raw() << " x=" << in.x[first + r]
                      << " y=" << in.y[first + r] << " s=" << in.s.raw() << " t=" << in.t
                      << " u=" << in.u;
        return;
      }
    }
  }
}

// Takes w as the stored word itself, so a chosen bit pattern is the one the vector code loads. The
// stride test uses the BFieldElement constructor instead, since there only distinct values matter.
BFieldElement word(uint64_t w) { return BFieldElement::from_raw(w); }

TEST_P(RowLanes, EveryOperationOnRandomWordsIsTheScalarOne) {
  // A fixed seed, and a generator whose sequence the C++ standard defines, so a failing round
  // comes back on the next run.
  std::mt19937_64 rng(91);
  // Words from the whole range, from the edge table, or near p - 1 where the sums carry most.
  const auto any = [&](int kind) {
    // Kind 0 gives 0 to p - 1, kind 1 an edge word, and the default p - 1, p - 2 or p - 3. Each
    // stays below p.
    switch (kind) {
      case 0: return word(rng() % kP);
      case 1: return word(kEdgeWords[rng() % kEdges]);
      default: return word(kP - 1 - rng() % 3);
    }
  };
  for (int round = 0; round < 60; ++round) {
    // Rounds cycle through the kinds, 20 rounds each. Within one round all operands are of the
    // same kind, so the near p - 1 rounds put large words on both sides of every operation.
    const int kind = round % 3;
    SCOPED_TRACE(testing::Message() << "round " << round);
    Inputs in;
    // Four full blocks per round, so the row count is a multiple of the lane count at any level
    // and every row is compared.
    for (std::size_t r = 0; r < 4 * GetParam().lanes; ++r) {
      in.a.push_back(any(kind));
      in.b.push_back(any(kind));
      in.x.push_back({any(kind), any(kind), any(kind)});
      in.y.push_back({any(kind), any(kind), any(kind)});
    }
    in.s = any(kind);
    in.t = {any(kind), any(kind), any(kind)};
    in.u = {any(kind), any(kind), any(kind)};
    expect_rows_match(GetParam(), in);
  }
}

// Covers all 14 * 14 = 196 ordered pairs of edge words for each scalar word. Row 31, for example,
// has i = 2 and j = 3, so a = 2 and b = p - 1, with x = {2, p - 1, 2} and y = {p - 1, p - 1, 2}.
TEST_P(RowLanes, EveryOperationOnPairsOfEdgeWordsIsTheScalarOne) {
  // Row r pairs edge words i = r / kEdges and j = r % kEdges, the extension values built of
  // them in both orders; each scalar takes every edge word once.
  for (int e = 0; e < kEdges; ++e) {
    SCOPED_TRACE(testing::Message() << "scalar word " << kEdgeWords[e]);
    Inputs in;
    for (int i = 0; i < kEdges; ++i) {
      for (int j = 0; j < kEdges; ++j) {
        const BFieldElement wi = word(kEdgeWords[i]), wj = word(kEdgeWords[j]);
        in.a.push_back(wi);
        in.b.push_back(wj);
        in.x.push_back({wi, wj, wi});
        in.y.push_back({wj, wj, wi});
      }
    }
    // Repeats the last row until the rows fill whole blocks, because expect_rows_match leaves out
    // a partial one. At 8 lanes, 196 rows grow to 200; at 4 lanes none are added. Pushing a
    // vector's own last element is allowed even when the push reallocates.
    while (in.a.size() % GetParam().lanes != 0) {
      in.a.push_back(in.a.back());
      in.b.push_back(in.b.back());
      in.x.push_back(in.x.back());
      in.y.push_back(in.y.back());
    }
    // wn is the edge word three places further on, wrapping at the end: e = 13 takes index 16 % 14
    // = 2. It differs from we for every e, since the one repeated word sits at indices 3 and 8, so
    // t and u always mix two different words.
    const BFieldElement we = word(kEdgeWords[e]), wn = word(kEdgeWords[(e + 3) % kEdges]);
    in.s = we;
    in.t = {we, wn, we};
    in.u = {wn, we, we};
    expect_rows_match(GetParam(), in);
  }
}

TEST_P(RowLanes, LongSumsEqualTheSumsReducedAtEveryStep) {
  const std::size_t lanes = GetParam().lanes;
  // Words near p - 1 make the lazy sums grow fastest; thousands of terms pass the point where
  // the vector sums fold their carries several times.
  enum Words { kTop, kAll, kMax, kZero };
  // One shape of sum. The single-term cases check the ends of the range, where hardly anything
  // accumulates; the long ones check what happens after many additions without a full reduction.
  struct Case {
    const char* name;
    int terms;
    int extension;  // every n-th value is an extension value (0: none)
    Words words;    // near p - 1, from the whole range, all p - 1 (the largest limbs), all 0
  };
  const Case kCases[] = {
      {"one base term", 1, 0, kTop},
      {"one extension term", 1, 1, kTop},
      {"top words, base values", 5000, 0, kTop},
      {"top words, extension values", 5000, 1, kTop},
      {"top words, mixed", 4099, 3, kTop},
      {"random words, mixed", 3000, 2, kAll},
      {"p - 1 everywhere, base values", 3075, 0, kMax},
      {"p - 1 everywhere, extension values", 3075, 1, kMax},
      {"p - 1 everywhere, mixed", 2051, 4, kMax},
      {"zeros, mixed", 1500, 2, kZero},
  };
  std::mt19937_64 rng(93);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Draws one word as the case prescribes. For kMax and kZero it is constant, so all weights,
    // values and the constant of such a case are built from that one word.
    const auto any = [&] {
      switch (c.words) {
        case kTop: return word(kP - 1 - rng() % 3);
        case kAll: return word(rng() % kP);
        case kMax: return word(kP - 1);
        default: return word(0);
      }
    };
    const auto any_x = [&] { return XFieldElement(any(), any(), any()); };
    LongSum in;
    for (int k = 0; k < c.terms; ++k) {
      in.weights.push_back(any_x());
      // The test for 0 comes first, so the modulo is never taken by zero. A value of 1 marks every
      // term; 3 marks k = 0, 3, 6 and so on, which mixes base and extension values in one
      // accumulator.
      in.extension.push_back(c.extension != 0 && k % c.extension == 0);
      // Appends one column of lanes rows per term, which yields the column-major layout with
      // stride kLanes that LongSum requires. Both tables grow for each term, whichever of them the
      // weighted sum will read.
      for (std::size_t r = 0; r < lanes; ++r) {
        in.b.push_back(any());
        in.x.push_back(any_x());
      }
    }
    in.constant = any();
    // The first two thirds are added and the rest subtracted: 5000 terms split into 3333 and 1667.
    // A single term gives 1 * 2 / 3 = 0, so it is subtracted from the constant and the plus list
    // is empty.
    const std::size_t n_plus = in.weights.size() * 2 / 3;
    const std::vector<XFieldElement> sums = GetParam().long_weighted_sum(in);
    const std::vector<XFieldElement> combinations = GetParam().long_linear_combination(in, n_plus);
    for (std::size_t r = 0; r < lanes; ++r) {
      // The expected sums are formed with the ordinary operators, one term at a time, so they
      // share none of the delayed folding under test.
      XFieldElement sum = XFieldElement::zero();
      XFieldElement combination = XFieldElement(in.constant);
      for (std::size_t k = 0; k < in.weights.size(); ++k) {
        const BFieldElement b = in.b[k * lanes + r];
        const XFieldElement& x = in.x[k * lanes + r];
        sum += in.extension[k] ? in.weights[k] * x : in.weights[k] * b;
        // Mirrors the choice made in long_linear_combination: the extension factor is this row's x
        // where extension[k] is set, else the weight shared by all rows. The base factor is b
        // either way.
        const XFieldElement term = (in.extension[k] ? x : in.weights[k]) * b;
        combination += k < n_plus ? term : -term;
      }
      EXPECT_EQ(sums[r], sum) << "weighted sum, row " << r;
      EXPECT_EQ(combinations[r], combination) << "linear combination, row " << r;
    }
  }
}

TEST_P(RowLanes, RowsAreReadAndWrittenWithAStride) {
  const std::size_t lanes = GetParam().lanes;
  // Three columns of a column-major table with stride 2 kLanes + 3, rows read from row 5 on.
  constexpr std::size_t kColumns = 3, kFirstRow = 5;
  // Odd, so successive columns begin at different offsets within a vector, and larger than the
  // lane count, so a read that ignored the stride would return other rows. At 4 lanes the stride
  // is 11 and the columns are read from elements 5, 16 and 27.
  const std::size_t stride = 2 * lanes + 3;
  // Large enough for the last read: at 4 lanes that ends at element 30 of 37.
  std::vector<BFieldElement> main(kColumns * stride + lanes);
  std::vector<XFieldElement> aux(kColumns * stride + lanes);
  for (std::size_t i = 0; i < main.size(); ++i) {
    // Every element is different, and so are the three coefficients of each extension element, so
    // a wrong row, column or coefficient plane changes the result. At i = 16 the extension element
    // is {48, 49, 50}. None of them can equal the guard value, whose upper coefficients are zero.
    main[i] = BFieldElement(i);
    aux[i] =
        XFieldElement(BFieldElement(3 * i), BFieldElement(3 * i + 1), BFieldElement(3 * i + 2));
  }
  for (std::size_t j = 0; j < kColumns; ++j) {
    SCOPED_TRACE(testing::Message() << "column " << j);
    const std::vector<XFieldElement> m =
        GetParam().main_column(main, kColumns, stride, kFirstRow, j);
    const std::vector<XFieldElement> a = GetParam().aux_column(aux, kColumns, stride, kFirstRow, j);
    // aux_column stores into out[1 .. kLanes + 1) of a vector filled with 77.
    EXPECT_EQ(a.front(), XFieldElement(BFieldElement(77)));
    // With the check on the front element, shows that store wrote exactly the lanes and nothing on
    // either side.
    EXPECT_EQ(a.back(), XFieldElement(BFieldElement(77)));
    for (std::size_t r = 0; r < lanes; ++r) {
      EXPECT_EQ(m[r], XFieldElement(main[j * stride + kFirstRow + r])) << "row " << r;
      // Shifted by one because a[0] is the front guard; m has no guards and starts at row 0.
      EXPECT_EQ(a[1 + r], aux[j * stride + kFirstRow + r]) << "row " << r;
    }
  }
}

// The lambda names each instance after its level, so a failure shows which vector code it came
// from. GoogleTest requires these names to be distinct and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Levels, RowLanes, testing::ValuesIn(kLevels),
                         [](const testing::TestParamInfo<LevelUnderTest>& info) {
                           return std::string(lumera::simd::name(info.param.level));
                         });

}  // namespace
}  // namespace orvik_air::constraints

#endif  // defined(__x86_64__)
