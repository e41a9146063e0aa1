/*
 * Checks the RAM table against values computed independently of it. Most tests build a trace from
 * hand-written or seeded random accesses, run fill, pad and extend in that order through one
 * fixture, and compare cells with direct products, sums or polynomial identities. The order
 * matters because pad copies the last filled row and extend reads the padded main columns. Others
 * call the Bezout and coset division helpers on their own, run a real program through the VM, or
 * expect a panic from views of the wrong shape. Challenges come from fixed seeds, so a failure can
 * be reproduced.
 */
#include "orvik_vm/table/ram/ram_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/vm/vm.h"

namespace orvik_vm::table::ram {
namespace {

using orvik_air::challenge_id::ChallengeId;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Col = orvik_air::table::RamMainColumn;
using Aux = orvik_air::table::RamAuxColumn;
using Tables = test_tables::TableMatrices<Col, Aux>;
using BPolynomial = Polynomial<BFieldElement>;

BFieldElement b(uint64_t v) { return BFieldElement(v); }
// This is p - 1, the largest canonical value, so as a pointer it must sort last; an order that
// treated it as a negative number would put it first. It has to be defined before kAccesses, whose
// initializer reads it.
const BFieldElement kMinusOne = -BFieldElement::one();

// The field order is that of the first four columns of a recorded RAM row, so an access can be
// written as {clock, type, pointer, value}. In this file type 0 marks a write and type 1 a read;
// the table adds 2 for padding.
struct Access {
  BFieldElement clock, type, pointer, value;
};

// Builds a trace around an empty program and gives it only RAM rows, in the order passed in.
// Nothing is sorted or deduplicated here, so the sorting that the tests observe is the work of
// fill.
aet::AlgebraicExecutionTrace trace_with(const std::vector<Access>& accesses) {
  aet::AlgebraicExecutionTrace trace{orvik_isa::program::Program()};
  for (const Access& a : accesses) {
    // A recorded row has seven columns; the last three stay zero because an Access carries only
    // the first four.
    const std::array<BFieldElement, 7> row = {a.clock, a.type, a.pointer, a.value, {}, {}, {}};
    trace.ram_trace.append_row(row);
  }
  return trace;
}

// Filled, padded and extended tables of `height` rows; `diffs` holds what the fill returned.
struct FilledRam {
  // Runs the whole life of the table. The height must be at least the number of accesses,
  // otherwise fill panics; a larger height leaves padding rows after them. The challenges and the
  // zeroed or fresh tables are members initialized before the body, which needs both.
  FilledRam(const std::vector<Access>& accesses, std::size_t height, uint64_t challenge_seed = 7)
      : ch(test_tables::random_challenges(challenge_seed)), t(height) {
    diffs = RamTable::fill(t.main.view(), trace_with(accesses));
    // Pad gets the number of accesses, not the height, since that is the index of the first row it
    // must write.
    RamTable::pad(t.main.view(), accesses.size());
    RamTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);
  }
  [[nodiscard]] XFieldElement beta() const { return ch[ChallengeId::RamBezoutIndeterminate]; }
  // The summand that one clock jump d adds to the lookup column, 1 / (indeterminate - d). The base
  // field difference is lifted to the extension field first, because the challenge lives there.
  [[nodiscard]] XFieldElement jump_term(BFieldElement d) const {
    return (ch[ChallengeId::ClockJumpDifferenceLookupIndeterminate] - XFieldElement(d)).inverse();
  }

  challenges::Challenges ch;
  Tables t;
  std::vector<BFieldElement> diffs;
};

// Folds one access into a single extension field element with the four weights. The indeterminate
// minus this value is the factor that the access contributes to the permutation argument, so the
// tests can rebuild that product straight from the recorded accesses.
XFieldElement compressed(const challenges::Challenges& ch, const Access& a) {
  return ch[ChallengeId::RamClockWeight] * a.clock + ch[ChallengeId::RamPointerWeight] * a.pointer +
         ch[ChallengeId::RamValueWeight] * a.value + ch[ChallengeId::RamAccessTypeWeight] * a.type;
}

// Accesses recorded out of address order: a high address (p - 1) first, two reads of address
// 5 in one cycle, a clock jump of more than 100.
const std::vector<Access> kAccesses = {
    {b(1), b(0), kMinusOne, b(9)},   {b(2), b(0), b(5), b(50)}, {b(3), b(1), b(5), b(50)},
    {b(3), b(1), b(5), b(51)},       {b(4), b(1), b(0), b(0)},  {b(200), b(1), b(5), b(50)},
    {b(201), b(1), kMinusOne, b(9)},
};

TEST(RamTable, FillSortsByCanonicalPointerThenClockStably) {
  FilledRam run(kAccesses, 8);
  // Address 0, then 5 (the two clock-3 reads in recording order), then p - 1.
  const std::vector<std::size_t> expected_order = {4, 1, 2, 3, 5, 0, 6};
  for (std::size_t i = 0; i < expected_order.size(); ++i) {
    SCOPED_TRACE(i);
    // Entry i names the recorded access expected in row i. Row 2 must be access 2 and row 3 access
    // 3: both have pointer 5 and clock 3 and differ only in value (50 and 51), so only a stable
    // sort gives this order.
    const Access& a = kAccesses[expected_order[i]];
    EXPECT_EQ(run.t.at(i, Col::Clock), a.clock);
    EXPECT_EQ(run.t.at(i, Col::AccessType), a.type);
    EXPECT_EQ(run.t.at(i, Col::RamPointer), a.pointer);
    EXPECT_EQ(run.t.at(i, Col::RamValue), a.value);
  }
  // One entry per repeated address, in row order; the same-cycle pair gives 0. n - m of them.
  EXPECT_THAT(run.diffs, ElementsAre(b(1), b(0), b(197), b(200)));

  // Row i holds the inverse of pointer(i + 1) - pointer(i), or 0 when the two are equal. Row 0
  // steps from 0 to 5 and row 4 from 5 to p - 1; row 6 is the last access and row 7 its padding
  // copy, so both hold 0.
  const std::vector<BFieldElement> inverses = {
      b(5).inverse(), b(0), b(0), b(0), (kMinusOne - b(5)).inverse(), b(0), b(0), b(0)};
  for (std::size_t i = 0; i < inverses.size(); ++i) {
    EXPECT_EQ(run.t.at(i, Col::PointerDifferenceInverse), inverses[i]) << i;
  }
  // Region k of m = 3 holds a_{2-k}, b_{2-k}; the coefficients change exactly with the pointer.
  const BezoutCoefficients bezout = bezout_coefficients(std::vector{b(0), b(5), kMinusOne});
  const std::vector<std::size_t> region = {0, 1, 1, 1, 1, 2, 2, 2};
  for (std::size_t i = 0; i < region.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.t.at(i, Col::BezoutPolynomial0Coefficient), bezout.a[2 - region[i]]);
    EXPECT_EQ(run.t.at(i, Col::BezoutPolynomial1Coefficient), bezout.b[2 - region[i]]);
  }
  // The padding row repeats the last access, marked.
  EXPECT_EQ(run.t.at(7, Col::AccessType), b(2));
  EXPECT_EQ(run.t.at(7, Col::Clock), b(201));
  EXPECT_EQ(run.t.at(7, Col::RamPointer), kMinusOne);
  EXPECT_EQ(run.t.at(7, Col::RamValue), b(9));
}

// Recomputes the aux columns from their definitions instead of by the row-to-row updates, so a
// mistake in an update rule cannot cancel out.
TEST(RamTable, ExtendAgainstDirectProducts) {
  FilledRam run(kAccesses, 8);
  const XFieldElement beta = run.beta();
  const std::vector<BFieldElement> addresses = {b(0), b(5), kMinusOne};
  // rp(beta) and rp'(beta) = sum_k prod_{j != k} (beta - p_j), region by region.
  std::vector<XFieldElement> ramp(3), derivative(3);
  for (std::size_t k = 0; k < 3; ++k) {
    ramp[k] = XFieldElement::one();
    derivative[k] = XFieldElement::zero();
    // The product rule applied to the first k + 1 factors: each j leaves out its own factor. For k
    // = 1, with addresses 0 and 5, the terms are (beta - 5) and (beta - 0), so the derivative is 2
    // * beta - 5.
    for (std::size_t j = 0; j <= k; ++j) {
      ramp[k] = ramp[k] * (beta - addresses[j]);
      XFieldElement others = XFieldElement::one();
      for (std::size_t l = 0; l <= k; ++l) {
        if (l != j) others = others * (beta - addresses[l]);
      }
      derivative[k] = derivative[k] + others;
    }
  }
  XFieldElement product = XFieldElement::one();  // over the recorded order
  // Multiplication commutes, so the product over the recorded order must equal the one the table
  // builds over its sorted rows. This equality is what shows that the table is a permutation of
  // the accesses.
  for (const Access& a : kAccesses) {
    product = product * (run.ch[ChallengeId::RamIndeterminate] - compressed(run.ch, a));
  }
  XFieldElement log_derivative = XFieldElement::zero();
  for (const BFieldElement d : run.diffs) log_derivative = log_derivative + run.jump_term(d);

  const std::vector<std::size_t> region = {0, 1, 1, 1, 1, 2, 2, 2};
  for (std::size_t i = 0; i < region.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.t.at(i, Aux::RunningProductOfRamp), ramp[region[i]]);
    EXPECT_EQ(run.t.at(i, Aux::FormalDerivative), derivative[region[i]]);
  }
  // Row 0 is access 4, the only one to address 0, so the product there is that single factor.
  EXPECT_EQ(run.t.at(0, Aux::RunningProductPermArg),
            run.ch[ChallengeId::RamIndeterminate] - compressed(run.ch, kAccesses[4]));
  EXPECT_TRUE(run.t.at(0, Aux::ClockJumpDifferenceLookupLogDerivative).is_zero());
  // Row 1 opens the region of address 5 and adds nothing; row 2 adds the jump 3 - 2 = 1 and row 3
  // the jump 3 - 3 = 0. A zero jump still contributes a term.
  EXPECT_EQ(run.t.at(3, Aux::ClockJumpDifferenceLookupLogDerivative),
            run.jump_term(b(1)) + run.jump_term(b(0)));
  // Row 6 is the last access and row 7 the padding. Both must hold the final values, since a
  // padding row adds no factor and no summand. The Bezout relation holds from row 5 on, where the
  // last of the three coefficients enters Horner's evaluation, but not in general before it.
  for (std::size_t i = 6; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.t.at(i, Aux::RunningProductPermArg), product);
    EXPECT_EQ(run.t.at(i, Aux::ClockJumpDifferenceLookupLogDerivative), log_derivative);
    EXPECT_EQ(run.t.at(i, Aux::BezoutCoefficient0) * ramp[2] +
                  run.t.at(i, Aux::BezoutCoefficient1) * derivative[2],
              XFieldElement::one());
  }
}

// With no accesses the zero padding row acts as one region with address 0: rp = X, rp' = 1, a = 0
// and b = 1. The identity then reads 0 * beta + 1 * 1 = 1, which is why
// BezoutPolynomial1Coefficient must be 1 and not 0. The permutation product stays at the empty
// product 1.
TEST(RamTable, NoAccesses) {
  FilledRam run({}, 4);
  EXPECT_TRUE(run.diffs.empty());
  for (std::size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(run.t.at(r, Col::Clock), b(0));
    EXPECT_EQ(run.t.at(r, Col::AccessType), b(2));
    EXPECT_EQ(run.t.at(r, Col::RamPointer), b(0));
    EXPECT_EQ(run.t.at(r, Col::RamValue), b(0));
    EXPECT_EQ(run.t.at(r, Col::PointerDifferenceInverse), b(0));
    EXPECT_EQ(run.t.at(r, Col::BezoutPolynomial0Coefficient), b(0));
    EXPECT_EQ(run.t.at(r, Col::BezoutPolynomial1Coefficient), b(1));
    EXPECT_EQ(run.t.at(r, Aux::RunningProductOfRamp), run.beta());
    EXPECT_EQ(run.t.at(r, Aux::FormalDerivative), XFieldElement::one());
    EXPECT_TRUE(run.t.at(r, Aux::BezoutCoefficient0).is_zero());
    EXPECT_EQ(run.t.at(r, Aux::BezoutCoefficient1), XFieldElement::one());
    EXPECT_EQ(run.t.at(r, Aux::RunningProductPermArg), XFieldElement::one());
    EXPECT_TRUE(run.t.at(r, Aux::ClockJumpDifferenceLookupLogDerivative).is_zero());
  }
}

// With a single address rp = X - 77 and rp' = 1, so b = 1 and a = 0 whatever the number of
// accesses. The clocks are 0, 2, 4, which makes every jump 2; n = 1 covers the table without any
// jump.
TEST(RamTable, OneAddress) {
  const BFieldElement p = b(77);
  for (const std::size_t n : {1, 3}) {
    SCOPED_TRACE(n);
    std::vector<Access> accesses;
    for (std::size_t i = 0; i < n; ++i) accesses.push_back({b(2 * i), b(i > 0), p, b(4)});
    FilledRam run(accesses, 4);
    EXPECT_EQ(run.diffs, std::vector<BFieldElement>(n - 1, b(2)));
    XFieldElement log_derivative = XFieldElement::zero();
    for (std::size_t r = 0; r < 4; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(run.t.at(r, Col::PointerDifferenceInverse), b(0));
      EXPECT_EQ(run.t.at(r, Col::BezoutPolynomial0Coefficient), b(0));
      EXPECT_EQ(run.t.at(r, Col::BezoutPolynomial1Coefficient), b(1));
      EXPECT_EQ(run.t.at(r, Aux::RunningProductOfRamp), run.beta() - p);
      EXPECT_EQ(run.t.at(r, Aux::FormalDerivative), XFieldElement::one());
      EXPECT_TRUE(run.t.at(r, Aux::BezoutCoefficient0).is_zero());
      EXPECT_EQ(run.t.at(r, Aux::BezoutCoefficient1), XFieldElement::one());
      // Only rows 1 to n - 1 add a jump. For n = 3 the sum grows in rows 1 and 2 and is carried
      // unchanged into padding row 3, although that row also has the same pointer as its
      // predecessor.
      if (r > 0 && r < n) log_derivative = log_derivative + run.jump_term(b(2));
      EXPECT_EQ(run.t.at(r, Aux::ClockJumpDifferenceLookupLogDerivative), log_derivative);
    }
    if (n == 1) {
      for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(run.t.at(r, Aux::RunningProductPermArg),
                  run.ch[ChallengeId::RamIndeterminate] - compressed(run.ch, accesses[0]));
      }
    }
  }
}

// m distinct random addresses, optionally with 0 and p - 1, each accessed once or twice.
std::vector<Access> random_accesses(std::size_t m, bool with_extremes, uint64_t seed) {
  std::mt19937_64 rng(seed);
  // A set, so a repeated sample does not count towards m and the number of distinct addresses is
  // exact.
  std::set<uint64_t> pointers;
  if (with_extremes) {
    pointers.insert(0);
    if (m > 1) pointers.insert(kMinusOne.value());
  }
  while (pointers.size() < m) pointers.insert(lumera::math::sample_bfield_element(rng).value());
  std::vector<Access> accesses;
  uint64_t clock = 0;
  for (const uint64_t p : pointers) {
    accesses.push_back({b(clock++), b(0), b(p), b(rng() % 1000)});
    if (rng() % 2 == 0) accesses.push_back({b(clock++), b(1), b(p), accesses.back().value});
  }
  // Shuffling makes the recorded order differ from both pointer and clock order, so fill has to
  // sort by both.
  std::shuffle(accesses.begin(), accesses.end(), rng);
  return accesses;
}

TEST(RamTable, BezoutRelationHoldsInTheLastRow) {
  for (const std::size_t m : {1, 2, 511, 512, 1000}) {
    for (const bool with_extremes : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "m = " << m << ", extremes " << with_extremes);
      const std::vector<Access> accesses = random_accesses(m, with_extremes, m);
      // The + 1 guarantees at least one padding row even when the number of accesses is a power of
      // two: 512 accesses give height 1024. The last row is then padding and must have carried the
      // final values along.
      FilledRam run(accesses, std::bit_ceil(accesses.size() + 1), m + 1);
      EXPECT_EQ(run.diffs.size(), accesses.size() - m);
      const std::size_t last = run.t.main.n_rows() - 1;
      EXPECT_EQ(
          run.t.at(last, Aux::BezoutCoefficient0) * run.t.at(last, Aux::RunningProductOfRamp) +
              run.t.at(last, Aux::BezoutCoefficient1) * run.t.at(last, Aux::FormalDerivative),
          XFieldElement::one());
      EXPECT_EQ(run.t.at(last, Col::PointerDifferenceInverse), b(0));
      // The row after the last access is its padding copy with the same pointer, so there is no
      // difference to invert.
      EXPECT_EQ(run.t.at(accesses.size() - 1, Col::PointerDifferenceInverse), b(0));
      // rp(beta) directly.
      XFieldElement ramp = XFieldElement::one();
      for (std::size_t i = 0; i < accesses.size(); ++i) {
        // Sorting puts equal pointers next to each other, so a changed pointer marks a new region
        // and each address enters the product once.
        if (i == 0 || run.t.at(i, Col::RamPointer) != run.t.at(i - 1, Col::RamPointer)) {
          ramp = ramp * (run.beta() - run.t.at(i, Col::RamPointer));
        }
      }
      EXPECT_EQ(run.t.at(last, Aux::RunningProductOfRamp), ramp);
    }
  }
}

// Checks the identity on coefficients rather than at one random point. For m = 2 the addresses are
// 0 and p - 1, so rp = X^2 + X and rp' = 2X + 1; this gives b = 2X + 1 and a = -4, and -4 * (X^2 +
// X) + (2X + 1)^2 = 1.
TEST(RamTable, BezoutCoefficientsSatisfyTheIdentity) {
  // a * rp + b * rp' = 1 as polynomials, deg a <= m - 2, deg b <= m - 1.
  for (const std::size_t m : {2, 600}) {
    SCOPED_TRACE(m);
    std::vector<BFieldElement> addresses;
    for (const Access& a : random_accesses(m, true, 3 * m)) addresses.push_back(a.pointer);
    std::sort(addresses.begin(), addresses.end(),
              [](BFieldElement x, BFieldElement y) { return x.value() < y.value(); });
    // The accesses may repeat an address, while bezout_coefficients requires distinct ones: at a
    // double root rp' is 0 and has no inverse. std::unique drops only adjacent duplicates, hence
    // the sort before it.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    const BezoutCoefficients bezout = bezout_coefficients(addresses);
    ASSERT_EQ(bezout.a.size(), m);
    ASSERT_EQ(bezout.b.size(), m);
    // Both vectors have m entries, but the degree of a is at most m - 2, so its top entry is a
    // zero that fills up the length.
    EXPECT_TRUE(bezout.a[m - 1].is_zero());
    const BPolynomial rp = BPolynomial::zerofier(addresses);
    std::vector<BFieldElement> rp_derivative;
    // The formal derivative: coefficient i, multiplied by i, moves to position i - 1, and the
    // constant term drops out.
    for (std::size_t i = 1; i < rp.coefficients().size(); ++i) {
      rp_derivative.push_back(b(i) * rp.coefficients()[i]);
    }
    const BPolynomial sum =
        BPolynomial(bezout.a) * rp + BPolynomial(bezout.b) * BPolynomial(rp_derivative);
    EXPECT_EQ(BPolynomial(sum).into_coefficients(), std::vector<BFieldElement>{b(1)});
  }
}

TEST(RamTable, CosetDivisionEqualsLongDivision) {
  std::mt19937_64 rng(5);
  for (const std::size_t divisor_degree : {1, 511, 512, 513, 1000}) {
    for (const bool root_zero : {false, true}) {
      SCOPED_TRACE(::testing::Message() << divisor_degree << ", root 0: " << root_zero);
      std::vector<BFieldElement> roots;
      if (root_zero) roots.push_back(b(0));
      // Both -1 and 1 lie in the base field, where plain evaluation on a subgroup of even order
      // would hit them and divide by zero. The coset is shifted by the extension element x, so no
      // base field root can lie on it.
      roots.push_back(kMinusOne);
      roots.push_back(b(1));  // a root of unity
      while (roots.size() < divisor_degree)
        roots.push_back(lumera::math::sample_bfield_element(rng));
      // For degree 1 the list already holds more roots than wanted; this cuts it to the first one,
      // 0 or -1 depending on root_zero.
      roots.resize(divisor_degree);
      // The length varies from divisor_degree - 1 to divisor_degree + 1, so the quotient may be
      // shorter or longer than the divisor. For degree 1 it can be empty, which makes the dividend
      // zero.
      std::vector<BFieldElement> quotient(divisor_degree - 1 + rng() % 3);
      for (BFieldElement& c : quotient) c = lumera::math::sample_bfield_element(rng);
      const BPolynomial divisor = BPolynomial::zerofier(roots);
      const BPolynomial dividend = BPolynomial(quotient).multiply(divisor);
      const std::vector<BFieldElement> coset = coset_divide(dividend, divisor).into_coefficients();
      EXPECT_EQ(coset, BPolynomial(quotient).into_coefficients());
      EXPECT_EQ(coset, dividend.naive_divide(divisor).first.into_coefficients());
    }
  }
}

// The divisor is X and the dividend 1 + X. Taking a factor X out of both is impossible because the
// dividend's constant term is 1, so the call must panic rather than return a wrong quotient.
TEST(RamTable, CosetDivisionNeedsAZeroConstantWhenTheDivisorHasRootZero) {
  const BPolynomial divisor({b(0), b(1)});
  const BPolynomial dividend({b(1), b(1)});
  EXPECT_THAT([&] { (void)coset_divide(dividend, divisor); },
              ThrowsMessage<lumera::Panic>(
                  HasSubstr("assertion failed: dividend_coefficients[0].is_zero()")));
}

TEST(RamTable, TablesDoNotDependOnThePoolSize) {
  const std::vector<Access> accesses = random_accesses(1500, true, 11);
  const std::size_t height = std::bit_ceil(accesses.size());
  const auto run_on = [&](std::size_t threads) {
    // Everything that uses the pool runs inside the callback. Both runs get the same accesses and
    // the default challenge seed, so the thread count is the only thing that differs between them.
    return lumera::with_pool_threads(threads, [&] {
      FilledRam run(accesses, height);
      std::vector<BFieldElement> main;
      std::vector<XFieldElement> aux;
      for (std::size_t c = 0; c < run.t.main.n_columns(); ++c) {
        for (std::size_t r = 0; r < height; ++r) main.push_back(run.t.main(r, c));
      }
      for (std::size_t c = 0; c < run.t.aux.n_columns(); ++c) {
        for (std::size_t r = 0; r < height; ++r) aux.push_back(run.t.aux(r, c));
      }
      return std::tuple(main, aux, run.diffs);
    });
  };
  EXPECT_EQ(run_on(1), run_on(8));
}

// Takes the accesses from a real execution instead of a hand-built trace. The program writes and
// reads around address 100 and then writes and reads 100 again, so an address recurs with a
// different value.
TEST(RamTable, VmRunMatchesItsRecordedAccesses) {
  const auto run = vm::VM::trace_execution(
      orvik_isa::test_assembly::assemble(
          "push 5 push 6 push 100 write_mem 2 pop 1 push 101 read_mem 2 pop 3 "
          "push 7 push 100 write_mem 1 pop 1 push 100 read_mem 1 pop 2 halt"),
      {}, {});
  ASSERT_TRUE(run.has_value());
  const aet::Table& recorded = run->trace.ram_trace;
  ASSERT_GT(recorded.n_rows(), 0u);
  const std::size_t height = std::bit_ceil(recorded.n_rows() + 1);
  const challenges::Challenges ch = test_tables::random_challenges(3);
  Tables t(height);
  const std::vector<BFieldElement> diffs = RamTable::fill(t.main.view(), run->trace);
  RamTable::pad(t.main.view(), recorded.n_rows());
  RamTable::extend(std::as_const(t.main).view(), t.aux.view(), ch);

  XFieldElement product = XFieldElement::one();
  std::set<uint64_t> addresses;
  for (std::size_t r = 0; r < recorded.n_rows(); ++r) {
    // Reads the first four recorded columns in the order in which trace_with writes them.
    const Access a{recorded.at(r, 0), recorded.at(r, 1), recorded.at(r, 2), recorded.at(r, 3)};
    product = product * (ch[ChallengeId::RamIndeterminate] - compressed(ch, a));
    addresses.insert(a.pointer.value());
  }
  EXPECT_EQ(diffs.size(), recorded.n_rows() - addresses.size());
  EXPECT_EQ(t.at(height - 1, Aux::RunningProductPermArg), product);
  for (std::size_t r = 1; r < recorded.n_rows(); ++r) {
    const uint64_t previous = t.at(r - 1, Col::RamPointer).value();
    const uint64_t current = t.at(r, Col::RamPointer).value();
    // Clocks within a region may be equal, because one instruction can access several words in the
    // same cycle; the comparison is therefore not strict. Pointers are compared as canonical
    // integers, the order that fill sorts by.
    EXPECT_TRUE(previous < current || (previous == current && t.at(r - 1, Col::Clock).value() <=
                                                                  t.at(r, Col::Clock).value()))
        << r;
  }
}

// Seven accesses do not fit into four rows, so fill must stop with a panic instead of dropping
// some of them.
TEST(RamTable, FillNeedsRoomForEveryAccess) {
  Tables t(4);
  EXPECT_THAT([&] { (void)RamTable::fill(t.main.view(), trace_with(kAccesses)); },
              ThrowsMessage<lumera::Panic>(HasSubstr("assertion failed: index < dim")));
}

// The first call pairs 4 main rows with 8 aux rows; the second has equal heights but passes five
// of the six aux columns.
TEST(RamTable, ExtendChecksTheViews) {
  Tables t(4);
  Tables other(8);
  const challenges::Challenges ch = test_tables::random_challenges(1);
  EXPECT_THAT([&] { RamTable::extend(std::as_const(t.main).view(), other.aux.view(), ch); },
              ThrowsMessage<lumera::Panic>(HasSubstr("differ in height")));
  EXPECT_THAT(
      [&] { RamTable::extend(std::as_const(t.main).view(), t.aux.view().columns(0, 5), ch); },
      ThrowsMessage<lumera::Panic>(HasSubstr("6 columns")));
}

}  // namespace
}  // namespace orvik_vm::table::ram
