/*
 * Checks the row-lane evaluators of each level the CPU runs against the scalar weighted sums, and
 * checks that wrong lengths are refused. Tables fills column-major main and aux tables, challenges
 * and weights from a seed and hands out views of single rows. A lane function gets the view of its
 * first row and reaches the others by stepping one element down each column. The weights form one
 * run, cut into slices in the order initial, consistency, transition, terminal.
 */
#include "orvik_air/constraints/internal/weighted_lanes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lumera/panic.h"
#include "orvik_air/table/master_table_layout.h"

namespace orvik_air::constraints::internal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr std::size_t kMain = table::kNumMainColumns;
constexpr std::size_t kAux = table::kNumAuxColumns;
constexpr std::size_t kChallenges = 63;
// Leaves room for many overlapping groups: with 8 lanes and a next row 3 further on, the first row
// runs from 0 to 18.
constexpr std::size_t kRows = 29;
// Column-major with a column stride that is no multiple of any lane count, so the groups' loads
// start at every alignment.
constexpr std::size_t kStride = kRows + 3;
// The next row of row r is r + kUnit.
constexpr std::size_t kUnit = 3;

constexpr uint64_t kP = BFieldElement::kP;
// Values at the edges of the field and of the 32-bit halves the vector products split words
// into; each is taken as a value and as a stored word.
constexpr uint64_t kEdges[] = {0,
                               1,
                               2,
                               kP - 1,  // 0xFFFFFFFF_00000000: the high half all ones
                               kP - 2,
                               uint64_t{1} << 32,
                               (uint64_t{1} << 32) - 1,
                               (uint64_t{1} << 32) + 1,
                               uint64_t{1} << 63,
                               0xFFFF'FFFE'FFFF'FFFF,
                               0xFFFF'FFFE'0000'0000};

// kMixed decides anew for each element, so one product can meet an edge value and a random one.
enum class Fill { kRandom, kEdges, kMixed };

// Tables of kRows rows, weights and challenges drawn as `fill` says.
struct Tables {
  // The weights must reach at least kTerminalBegin + kTerminalConstraintCount, because
  // kind_weights cuts its slices with subspan, which requires them to lie inside the vector.
  Tables(Fill fill, uint64_t seed)
      : main(kMain * kStride), aux(kAux * kStride), challenges(kChallenges), weights(596) {
    std::mt19937_64 rng(seed);
    const auto element = [&] {
      const bool edge = fill == Fill::kEdges || (fill == Fill::kMixed && rng() % 2 == 0);
      if (!edge) return lumera::math::sample_bfield_element(rng);
      const uint64_t e = kEdges[rng() % std::size(kEdges)];
      // The remainder keeps the stored word below the modulus. The listed edges are all below kP
      // already, so they pass unchanged.
      return rng() % 2 == 0 ? BFieldElement(e) : BFieldElement::from_raw(e % kP);
    };
    for (BFieldElement& e : main) e = element();
    // Braces evaluate from left to right, so a seed gives the three coefficients in the same order
    // with any compiler.
    for (XFieldElement& e : aux) e = {element(), element(), element()};
    // Challenges and weights stay random under every fill; only the table entries take edge
    // values.
    for (XFieldElement& e : challenges) e = lumera::math::sample_xfield_element(rng);
    for (XFieldElement& e : weights) e = lumera::math::sample_xfield_element(rng);
  }

  [[nodiscard]] MainRow<BFieldElement> main_row(std::size_t r) const {
    // Column j of row r lies at main[r + j * kStride]: row 2 of column 1 is element 34. The view
    // borrows the vector, so the Tables object must outlive it.
    return {&main[r], kMain, kStride};
  }
  [[nodiscard]] AuxRow aux_row(std::size_t r) const { return {&aux[r], kAux, kStride}; }
  [[nodiscard]] std::span<const XFieldElement> kind_weights(std::size_t begin,
                                                            std::size_t count) const {
    return std::span(weights).subspan(begin, count);
  }

  std::vector<BFieldElement> main;
  std::vector<XFieldElement> aux;
  std::vector<XFieldElement> challenges;
  std::vector<XFieldElement> weights;
};

// Each kind starts where the one before ends; a wrong start would still give valid weights, only
// other ones, on both sides of the comparison.
constexpr std::size_t kConsistencyBegin = kInitialConstraintCount;
constexpr std::size_t kTransitionBegin = kConsistencyBegin + kConsistencyConstraintCount;
constexpr std::size_t kTerminalBegin = kTransitionBegin + kTransitionConstraintCount;

// Every group of consecutive rows, at every level the processor runs, against the scalar
// weighted sums of each row, for tables of random values, edge values and a mix.
TEST(LaneEvaluators, EqualTheScalarWeightedSumsRowByRow) {
  struct Case {
    const char* what;
    Fill fill;
    uint64_t seed;
  };
  const Case kCases[] = {{"random", Fill::kRandom, 1},
                         {"edges", Fill::kEdges, 2},
                         {"mixed", Fill::kMixed, 3},
                         {"mixed again", Fill::kMixed, 4}};
  for (const Case& c : kCases) {
    const Tables t(c.fill, c.seed);
    const ChallengeRow ch = t.challenges;
    const auto w_initial = t.kind_weights(0, kInitialConstraintCount);
    const auto w_consistency = t.kind_weights(kConsistencyBegin, kConsistencyConstraintCount);
    const auto w_transition = t.kind_weights(kTransitionBegin, kTransitionConstraintCount);
    const auto w_terminal = t.kind_weights(kTerminalBegin, kTerminalConstraintCount);
    for (const lumera::simd::Level level : lumera::simd::cpu_levels()) {
      const LaneEvaluators& lanes = lane_evaluators(level);
      const std::size_t n = lanes.lanes;
      // The last lane reads row first + n - 1 and its next row kUnit further on, and both must
      // stay below kRows. With 4 lanes the last group starts at 22. Moving by one row gives each
      // lane a turn at most rows.
      for (std::size_t first = 0; first + n - 1 + kUnit < kRows; ++first) {
        SCOPED_TRACE(testing::Message()
                     << c.what << " at " << lumera::simd::name(level) << ", rows from " << first);
        std::array<XFieldElement, LaneEvaluators::kMaxLanes> initial, consistency, transition,
            terminal;
        // The output length must equal the lane count, so the arrays, sized for the widest level,
        // are cut to n.
        const std::span<XFieldElement> out_initial = std::span(initial).first(n);
        const std::span<XFieldElement> out_consistency = std::span(consistency).first(n);
        const std::span<XFieldElement> out_transition = std::span(transition).first(n);
        const std::span<XFieldElement> out_terminal = std::span(terminal).first(n);
        lanes.initial(t.main_row(first), t.aux_row(first), ch, w_initial, out_initial);
        lanes.consistency(t.main_row(first), w_consistency, out_consistency);
        // Lane l pairs row first + l with row first + l + 3, so the next row of a lane is not
        // simply the row of the lane beside it.
        lanes.transition(t.main_row(first), t.aux_row(first), t.main_row(first + kUnit),
                         t.aux_row(first + kUnit), ch, w_transition, out_transition);
        lanes.terminal(t.main_row(first), t.aux_row(first), ch, w_terminal, out_terminal);
        for (std::size_t l = 0; l < n; ++l) {
          const std::size_t r = first + l;
          SCOPED_TRACE(testing::Message() << "row " << r);
          // The scalar sum gets views of the lane's own row r, so lanes written in the wrong order
          // fail here even if each value is right.
          EXPECT_EQ(initial[l], evaluate_initial_constraints_weighted(t.main_row(r), t.aux_row(r),
                                                                      ch, w_initial));
          EXPECT_EQ(consistency[l],
                    evaluate_consistency_constraints_weighted(t.main_row(r), w_consistency));
          EXPECT_EQ(transition[l], evaluate_transition_constraints_weighted(
                                       t.main_row(r), t.aux_row(r), t.main_row(r + kUnit),
                                       t.aux_row(r + kUnit), ch, w_transition));
          EXPECT_EQ(terminal[l], evaluate_terminal_constraints_weighted(t.main_row(r), t.aux_row(r),
                                                                        ch, w_terminal));
        }
      }
    }
  }
}

// Wrong output and weight lengths and short views are refused at every level, as the scalar
// weighted sums refuse them.
TEST(LaneEvaluators, RefuseWrongLengthsBeforeEvaluating) {
  const Tables t(Fill::kRandom, 5);
  const ChallengeRow ch = t.challenges;
  const auto w_transition = t.kind_weights(kTransitionBegin, kTransitionConstraintCount);
  for (const lumera::simd::Level level : lumera::simd::cpu_levels()) {
    SCOPED_TRACE(lumera::simd::name(level));
    const LaneEvaluators& lanes = lane_evaluators(level);
    // One entry beyond kMaxLanes, so that the case with one value over has real storage at the
    // widest level too.
    std::array<XFieldElement, LaneEvaluators::kMaxLanes + 1> out;
    const std::span<XFieldElement> fits = std::span(out).first(lanes.lanes);
    struct Case {
      const char* what;
      std::span<const XFieldElement> weights;
      std::size_t main_columns;
      std::span<XFieldElement> out;
      std::string message;
    };
    // Each case spoils one argument and keeps the others right, so the message shows which check
    // refused it.
    const Case kCases[] = {
        {"one value short", w_transition, kMain, std::span(out).first(lanes.lanes - 1),
         "one value per lane is needed"},
        {"one value over", w_transition, kMain, std::span(out).first(lanes.lanes + 1),
         "one value per lane is needed"},
        {"a weight short", w_transition.first(kTransitionConstraintCount - 1), kMain, fits,
         "weights have the wrong length"},
        {"a main column short", w_transition, kMain - 1, fits, "index out of bounds"},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.what);
      // The short view lies over the full table. The missing column is still in memory, so only
      // the view's own bound can refuse it.
      const MainRow<BFieldElement> main(&t.main[0], c.main_columns, kStride);
      EXPECT_THAT(
          [&] {
            lanes.transition(main, t.aux_row(0), t.main_row(kUnit), t.aux_row(kUnit), ch, c.weights,
                             c.out);
          },
          ThrowsMessage<lumera::Panic>(HasSubstr(c.message)));
    }
    // The transition weights serve as a wrong length here, which works as long as the two kinds
    // differ in their number of constraints.
    EXPECT_THAT([&] { lanes.consistency(t.main_row(0), w_transition, fits); },
                ThrowsMessage<lumera::Panic>(HasSubstr("weights have the wrong length")));
  }
}

}  // namespace
}  // namespace orvik_air::constraints::internal
