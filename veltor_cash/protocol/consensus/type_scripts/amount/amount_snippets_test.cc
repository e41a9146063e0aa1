/*
 * Runs the amount snippets in isolation, each on a hand-built stack and RAM image, and compares
 * the stack left behind or the id of the failed assertion. The helpers at the top build the
 * operands: limbs for a u128, coins with chosen states, and a memory image holding an encoded coin
 * and the threshold word. The three small snippets are tested on one coin or one pair of numbers.
 * The whole loop is then run over encoded UTXO lists and checked against a plain C++ computation,
 * and finally over lists with a corrupted size indicator.
 */
#include "veltor_cash/protocol/consensus/type_scripts/amount/amount_snippets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lumera/math/b_field_codec.h"
#include "oasm_lib/traits/basic_snippet/isolated_run.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"

namespace veltor_cash::protocol::consensus::type_scripts::amount {
namespace {

using lumera::math::BFieldElement;
using oasm_lib::traits::basic_snippet::BasicSnippet;
using oasm_lib::traits::basic_snippet::failed_assertion_id;
using oasm_lib::traits::basic_snippet::outputs;
using oasm_lib::traits::basic_snippet::run_isolated;
using orvik_vm::vm::NonDeterminism;
using transaction::Coin;
using transaction::SaltedUtxos;
using transaction::Utxo;
using Words = std::vector<BFieldElement>;

// Subtraction in the field wraps, so this is the address written as -7, seven below zero at the
// top of the address space. It holds one word, and the snippets under test read the threshold
// there.
const StaticAllocation kThreshold{BFieldElement(0) - BFieldElement(7), 1};

// Gives five consecutive elements, so `digest_of(500)` is 500..504. Bases that differ give digests
// that differ, which is enough to tell type scripts and lock scripts apart.
Digest digest_of(uint64_t base) {
  Digest d;
  for (size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(base + i);
  return d;
}
const Digest kOwn = digest_of(500);

// A u128 on the stack: the most significant limb deepest.
void push_u128(Words& stack, unsigned __int128 v) {
  // Counting down from limb 3 leaves limb 0 on top. For 2^32 + 5 the pushes are 0, 0, 1, 5.
  for (int limb = 3; limb >= 0; --limb) {
    stack.push_back(BFieldElement(static_cast<uint64_t>(v >> (32 * limb)) & 0xffff'ffffu));
  }
}

// Takes a signed value without a range check, so a test can build a coin of -1 unit or of one unit
// above the maximum.
Coin native(__int128 units) { return {kOwn, lumera::math::encode(NativeCurrencyAmount{units})}; }
// The state is taken as given, so it may have the wrong number of elements; some tests need
// exactly that.
Coin time_lock(Words state) { return {time_lock::TimeLock::hash(), std::move(state)}; }

// `coin` at address 100 behind its size indicator, the threshold at -7.
NonDeterminism coin_memory(const Coin& coin, uint64_t threshold = 0) {
  NonDeterminism nd;
  const Words words = lumera::math::encode(coin);
  // The indicator at 100 holds the number of words that follow from 101 on, so the snippet gets
  // 100 as its coin pointer, not 101.
  nd.ram[BFieldElement(100)] = BFieldElement(words.size());
  for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(101 + i)] = words[i];
  nd.ram[kThreshold.address] = BFieldElement(threshold);
  return nd;
}

// _ *coin_si T L u flag
Words coin_stack(unsigned __int128 total, unsigned __int128 locked, unsigned __int128 utxo,
                 bool flag) {
  // Fourteen elements with the flag on top: one pointer, three u128s of four limbs, and the flag.
  // Expected stacks are built by the same function, so an altered operand that should have been
  // kept shows up as a mismatch.
  Words stack{BFieldElement(100)};
  push_u128(stack, total);
  push_u128(stack, locked);
  push_u128(stack, utxo);
  stack.push_back(BFieldElement(flag ? 1 : 0));
  return stack;
}

// The outputs, or the failed assertion's id (absent for another error).
tl::expected<Words, std::optional<__int128>> run(const BasicSnippet& snippet, const Words& stack,
                                                 NonDeterminism nd) {
  const auto state = run_isolated(snippet, stack, {}, std::move(nd));
  if (!state) return tl::unexpected(failed_assertion_id(state.error()));
  return outputs(*state);
}

// The snippet may change only u, the UTXO's running sum. The pointer, the totals 11 and 22 and the
// set flag must come back as they were.
TEST(AmountSnippetsTest, ReadAndAddAmount) {
  struct Case {
    std::string name;
    Coin coin;
    unsigned __int128 utxo_amount;
    std::optional<unsigned __int128> sum;  // absent: fails with `error`
    __int128 error = 0;
  };
  const __int128 max = NativeCurrencyAmount::kMaxUnits;
  // The first failing rows pin the accepted range at 0 to the maximum. In the last row the coin
  // itself is in range, but u is already 2^128 - 1, so the addition overflows and the id is that
  // of the addition, 170, not that of the range check.
  const Case kCases[] = {
      {"3 + 4 units", native(4), 3, 7},
      {"the largest amount", native(max), 0, static_cast<unsigned __int128>(max)},
      {"above the largest amount", native(max + 1), 0, std::nullopt, 1'000'039},
      {"a negative amount", native(-1), 0, std::nullopt, 1'000'039},
      {"three state elements", Coin{kOwn, {BFieldElement(1), BFieldElement(0), BFieldElement(0)}},
       0, std::nullopt, 1'000'400},
      {"a sum beyond 128 bits", native(max), ~static_cast<unsigned __int128>(0), std::nullopt, 170},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto out =
        run(ReadAndAddAmount(), coin_stack(11, 22, c.utxo_amount, true), coin_memory(c.coin));
    if (c.sum) {
      ASSERT_TRUE(out.has_value());
      EXPECT_EQ(*out, coin_stack(11, 22, *c.sum, true));
    } else {
      ASSERT_FALSE(out.has_value());
      // An empty optional never equals an id, so a run that stops for a reason other than an
      // assertion fails here too.
      EXPECT_EQ(out.error(), c.error);
    }
  }
}

TEST(AmountSnippetsTest, TestTimeLockAndMaybeMark) {
  // Does not fit in 32 bits: the high half is 395 and the low half 3487918080. The comparison
  // therefore has to take both halves into account.
  const uint64_t threshold = 1'700'000'000'000;
  struct Case {
    std::string name;
    Words state;
    bool flag_before;
    std::optional<bool> flag_after;  // absent: fails with 1000403
  };
  // One millisecond less changes the low half alone, while adding 2^32 raises the high half to 396
  // and keeps the low half equal. The row with release date 0 and the flag already set shows that
  // a later coin that does not qualify must not clear the mark.
  const Case kCases[] = {
      {"release date equals the threshold", {BFieldElement(threshold)}, false, true},
      {"a millisecond earlier", {BFieldElement(threshold - 1)}, false, false},
      {"later, beyond 32 bits", {BFieldElement(threshold + (uint64_t{1} << 32))}, false, true},
      {"already marked stays marked", {BFieldElement(0)}, true, true},
      {"two state elements", {BFieldElement(threshold), BFieldElement(0)}, false, std::nullopt},
      {"no state element", {}, false, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto out = run(TestTimeLockAndMaybeMark(kThreshold), coin_stack(1, 2, 3, c.flag_before),
                         coin_memory(time_lock(c.state), threshold));
    if (c.flag_after) {
      ASSERT_TRUE(out.has_value());
      EXPECT_EQ(*out, coin_stack(1, 2, 3, *c.flag_after));
    } else {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(out.error(), 1'000'403);
    }
  }
}

TEST(AmountSnippetsTest, AddTimelockedAmount) {
  Words stack, expected;
  // Limb 0 is full, so adding 1 has to carry into limb 1: the limbs 5, 0, 0, 0xffffffff become 5,
  // 0, 1, 0. The addend stays on top of the stack.
  const unsigned __int128 l = (static_cast<unsigned __int128>(5) << 96) + 0xffff'ffffu;
  push_u128(stack, l);
  push_u128(stack, 1);
  push_u128(expected, l + 1);
  push_u128(expected, 1);
  const auto out = run(AddTimelockedAmount(), stack, {});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, expected);
}

struct Totals {
  unsigned __int128 total = 0;
  unsigned __int128 time_locked = 0;
};

// The host's account of the loop: own-type coins summed, a UTXO's sum counted as time-locked
// when one of its time-lock coins is released at or after the threshold.
Totals host_totals(const SaltedUtxos& salted, uint64_t threshold) {
  Totals t;
  for (const Utxo& utxo : salted.utxos) {
    unsigned __int128 sum = 0;
    bool marked = false;
    for (const Coin& coin : utxo.coins) {
      if (coin.type_script_hash == kOwn) {
        // Dereferences the decoded amount unchecked, so the states of own-type coins must be valid
        // encodings.
        sum += static_cast<unsigned __int128>(
            lumera::math::decode<NativeCurrencyAmount>(coin.state)->units);
      }
      if (coin.type_script_hash == time_lock::TimeLock::hash()) {
        // The mark is sticky, and once it is set no further state is read. `at(0)` throws on an
        // empty state, so a time lock tested before that point needs an element.
        marked = marked || coin.state.at(0).value() >= threshold;
      }
    }
    // Added after the inner loop, so it makes no difference whether the time lock stands before or
    // after the amount within the UTXO.
    t.total += sum;
    if (marked) t.time_locked += sum;
  }
  return t;
}

TEST(AmountSnippetsTest, TotalAmountMainLoopAgreesWithTheHost) {
  const uint64_t threshold = 1000;
  // Matches neither the own digest nor the time-lock hash, so its 77 must not reach either total.
  const Coin other{digest_of(900), {BFieldElement(77)}};
  struct Case {
    std::string name;
    std::vector<Utxo> utxos;
  };
  // With the threshold at 1000, the fourth row gives a total of 30 with 10 time-locked, since 999
  // is too early. The last row gives the maximum plus 5 with 5 time-locked: the lock at 1001 marks
  // the first UTXO, and the second is marked but adds 0. A total above the maximum is no error for
  // the loop.
  const Case kCases[] = {
      {"no UTXOs", {}},
      {"a UTXO without coins", {Utxo{digest_of(1), {}}}},
      {"3 and 4 units in one UTXO", {Utxo{digest_of(1), {native(3), native(4)}}}},
      {"time-locked at the threshold and a millisecond before",
       {Utxo{digest_of(1), {native(10), time_lock({BFieldElement(threshold)})}},
        Utxo{digest_of(2), {time_lock({BFieldElement(threshold - 1)}), native(20)}}}},
      {"two time-lock coins of which one qualifies, a foreign coin, a bare time lock",
       {Utxo{digest_of(1),
             {time_lock({BFieldElement(1)}), native(5), other,
              time_lock({BFieldElement(threshold + 1)})}},
        Utxo{digest_of(2), {time_lock({BFieldElement(threshold)})}},
        Utxo{digest_of(3), {other, native(NativeCurrencyAmount::kMaxUnits)}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const SaltedUtxos salted{c.utxos, {BFieldElement(1), BFieldElement(2), BFieldElement(3)}};
    const Words words = transaction::encode_salted_utxos(salted);
    NonDeterminism nd;
    for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(i)] = words[i];
    nd.ram[kThreshold.address] = BFieldElement(threshold);
    // N, i = 0, the first UTXO's indicator at 5 (salt 0..2, list indicator 3, count 4).
    Words stack{BFieldElement(c.utxos.size()),
                BFieldElement(0),
                BFieldElement(5),
                BFieldElement(0),
                BFieldElement(0),
                BFieldElement(0)};
    push_u128(stack, 0);
    push_u128(stack, 0);
    // Runs the loop twice, with the own digest given as a constant and as five words of static
    // memory. Both must give the same result.
    for (const DigestSource& own :
         {DigestSource{kOwn},
          DigestSource{StaticAllocation{BFieldElement(0) - BFieldElement(20), 5}}}) {
      NonDeterminism with_own = nd;
      for (size_t i = 0; i < Digest::kLen; ++i) {
        // Element i goes to -20 + i, hence -20..-16, clear of the threshold word at -7.
        with_own.ram[BFieldElement(0) - BFieldElement(20 - i)] = kOwn.values[i];
      }
      const auto out = run(TotalAmountMainLoop(own, kThreshold), stack, with_own);
      // Streams the assertion id, or -1 if the run failed for another reason.
      ASSERT_TRUE(out.has_value()) << (out.error() ? static_cast<int64_t>(*out.error()) : -1);
      // Must stop the test on a mismatch, because the lines below index into the output and slice
      // it from element 6.
      ASSERT_EQ(out->size(), 14u);
      const Totals expected = host_totals(salted, threshold);
      Words tail;
      push_u128(tail, expected.total);
      push_u128(tail, expected.time_locked);
      EXPECT_EQ(Words(out->begin() + 6, out->end()), tail);
      EXPECT_EQ((*out)[0], BFieldElement(c.utxos.size()));
      // The loop counter has reached N.
      EXPECT_EQ((*out)[1], BFieldElement(c.utxos.size()));
      EXPECT_EQ((*out)[2], BFieldElement(words.size()));  // just past the list
    }
  }
}

TEST(AmountSnippetsTest, SizeIndicatorBounds) {
  const SaltedUtxos salted{{Utxo{digest_of(1), {native(3)}}}, {}};
  Words words = transaction::encode_salted_utxos(salted);
  const auto run_with = [&](size_t at, uint64_t value) {
    // Works on a copy, so each run has exactly one wrong word.
    Words tampered = words;
    tampered.at(at) = BFieldElement(value);
    NonDeterminism nd;
    for (size_t i = 0; i < tampered.size(); ++i) nd.ram[BFieldElement(i)] = tampered[i];
    Words stack{BFieldElement(1), BFieldElement(0), BFieldElement(5),
                BFieldElement(0), BFieldElement(0), BFieldElement(0)};
    push_u128(stack, 0);
    push_u128(stack, 0);
    return run(TotalAmountMainLoop(DigestSource{kOwn}, kThreshold), stack, nd);
  };
  // UTXO indicator at 5; its coin list at 6 (indicator), 7 (count), 8 (the coin's indicator).
  const auto utxo = run_with(5, uint64_t{1} << 28);
  // Each of the three corrupted positions has its own id, so a match shows which check stopped the
  // run.
  ASSERT_FALSE(utxo.has_value());
  EXPECT_EQ(utxo.error(), 1'000'401);
  const auto coin = run_with(8, uint64_t{1} << 28);
  ASSERT_FALSE(coin.has_value());
  EXPECT_EQ(coin.error(), 1'000'402);
  // The coin's state indicator, stepped over on the way to its type-script hash.
  const auto state = run_with(9, uint64_t{1} << 28);
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), 184);
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::type_scripts::amount
