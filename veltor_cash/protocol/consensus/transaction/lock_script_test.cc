/*
 * Checks the standard hash lock by its instructions, by its program hash and by running it on the
 * VM with right and wrong secrets. The witness tests then check the secret input made from the
 * lists, and the byte layout against bytes put together here from u64 pieces. digest() supplies
 * digests of consecutive numbers, so a swapped or missing element is easy to see.
 */
#include "veltor_cash/protocol/consensus/transaction/lock_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lumera/tip5/tip5.h"
#include "orvik_isa/parser/parser.h"
#include "orvik_vm/vm/vm.h"

namespace veltor_cash::protocol::consensus::transaction {
namespace {

using orvik_isa::instruction::AnInstruction;
using orvik_isa::instruction::InstructionError;
using orvik_isa::instruction::LabelledInstruction;
using orvik_isa::instruction::WordCount;
using Ins = AnInstruction<std::string>;
using Kind = orvik_isa::instruction::InstructionKind;

// Elements are first, first + 1 and so on: digest(77) holds 77, 78, 79, 80, 81.
Digest digest(uint64_t first) {
  Digest d;
  for (std::size_t i = 0; i < Digest::kLen; ++i) d.values[i] = BFieldElement(first + i);
  return d;
}

TEST(LockScript, StandardHashLockOfTheZeroAfterImage) {
  const LockScript lock = LockScript::standard_hash_lock_from_after_image(Digest{});
  const Ins push0 = Ins::push(BFieldElement(0));
  const std::vector<LabelledInstruction> expected = {
      Ins::divine(WordCount::N5),
      Ins(Kind::Hash),
      push0,
      push0,
      push0,
      push0,
      push0,
      Ins(Kind::AssertVector),
      Ins::read_io(WordCount::N5),
      Ins(Kind::Halt),
  };
  EXPECT_EQ(lock.program, Program(expected));
  // Counts words, not instructions: divine, read_io and the five pushes take two each, 14 in all,
  // and hash, assert_vector and halt one each, which makes 17.
  EXPECT_EQ(lock.program.len(), 17u);
}

TEST(LockScript, StandardHashLockPushesTheAfterImageTopFirst) {
  // Distinct values make the order visible; kP - 6 lies near the top of the field and 2^40 needs
  // more than 32 bits, so the text form must carry large values unchanged.
  const Digest after_image{{BFieldElement(1), BFieldElement(2), BFieldElement(300),
                            BFieldElement(BFieldElement::kP - 6), BFieldElement(1ull << 40)}};
  const LockScript lock = LockScript::standard_hash_lock_from_after_image(after_image);
  std::vector<uint64_t> pushed;
  for (const auto& instruction : lock.program) {
    if (instruction.kind() == Kind::Push) {
      pushed.push_back(instruction.element().value());
    }
  }
  EXPECT_EQ(pushed, (std::vector<uint64_t>{1ull << 40, BFieldElement::kP - 6, 300, 2, 1}));
}

TEST(LockScript, HashDependsOnEveryElementOfTheAfterImageOnly) {
  const Digest base = digest(11);
  // A set drops duplicates: if one element had no effect on the hash, its variant would equal the
  // base and fewer than 1 + 5 = 6 entries would remain.
  std::set<std::string> hashes;
  hashes.insert(LockScript::standard_hash_lock_from_after_image(base).hash().to_hex());
  for (std::size_t i = 0; i < Digest::kLen; ++i) {
    Digest changed = base;
    changed.values[i] += BFieldElement(1);
    hashes.insert(LockScript::standard_hash_lock_from_after_image(changed).hash().to_hex());
  }
  EXPECT_EQ(hashes.size(), 1 + Digest::kLen);
  // The same after image built anew must give the same hash.
  EXPECT_EQ(LockScript::standard_hash_lock_from_after_image(base).hash(),
            LockScript::standard_hash_lock_from_after_image(digest(11)).hash());
}

// Runs the standard hash lock of hash_pair(key, 0) on the VM.
TEST(LockScript, StandardHashLockOpensOnlyWithTheReversedKey) {
  const Digest key = digest(0xABCDEF);
  const Digest after_image = lumera::tip5::Tip5::hash_pair(key, Digest{});
  const LockScript lock = LockScript::standard_hash_lock_from_after_image(after_image);
  const std::vector<BFieldElement> kFiveInputs(5, BFieldElement(9));

  // divine puts each token on top of the one before, so the key goes in as k4 to k0 to leave k0 on
  // top, as hash_pair's first element.
  std::vector<BFieldElement> reversed(key.values.rbegin(), key.values.rend());
  std::vector<BFieldElement> natural(key.values.begin(), key.values.end());

  const LockScriptAndWitness opening{lock.program, {}, reversed, {}};
  const auto run =
      orvik_vm::vm::VM::trace_execution(lock.program, kFiveInputs, opening.nondeterminism());
  ASSERT_TRUE(run.has_value()) << run.error().source;
  EXPECT_TRUE(run->public_output.empty());

  // The same five tokens in natural order leave k4 on top, so the digest differs and assert_vector
  // stops the run.
  const LockScriptAndWitness wrong_order{lock.program, {}, natural, {}};
  const auto failed =
      orvik_vm::vm::VM::trace_execution(lock.program, kFiveInputs, wrong_order.nondeterminism());
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().source.holds<InstructionError::VectorAssertionFailed>())
      << failed.error().source;

  // The five public-input elements must be there, whatever they hold.
  const auto short_input = orvik_vm::vm::VM::trace_execution(
      lock.program, std::vector<BFieldElement>(4), opening.nondeterminism());
  // The key is right and assert_vector passes; read_io 5 then finds only four elements.
  ASSERT_FALSE(short_input.has_value());
  EXPECT_TRUE(short_input.error().source.holds<InstructionError::EmptyPublicInput>())
      << short_input.error().source;
}

TEST(LockScriptAndWitness, NonDeterminism) {
  // Address 5 appears twice, with 50 and then 51, so the three pairs become two memory entries and
  // 51 stays.
  const LockScriptAndWitness w{Program(),
                               {{BFieldElement(5), BFieldElement(50)},
                                {BFieldElement(6), BFieldElement(60)},
                                {BFieldElement(5), BFieldElement(51)}},
                               {BFieldElement(1), BFieldElement(2)},
                               {digest(3)}};
  const auto nd = w.nondeterminism();
  EXPECT_EQ(nd.individual_tokens, w.witness_tokens);
  EXPECT_EQ(nd.digests, w.witness_digests);
  ASSERT_EQ(nd.ram.size(), 2u);
  EXPECT_EQ(nd.ram.at(BFieldElement(5)), BFieldElement(51));
  EXPECT_EQ(nd.ram.at(BFieldElement(6)), BFieldElement(60));
}

// Lowest byte first: 258 gives 2, 1 and six zeros.
std::vector<uint8_t> u64_bytes(uint64_t v) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

TEST(LockScriptAndWitness, BinaryForm) {
  const Digest key = digest(77);
  const LockScript lock =
      LockScript::standard_hash_lock_from_after_image(lumera::tip5::Tip5::hash_pair(key, {}));
  const LockScriptAndWitness hash_lock{
      lock.program, {}, std::vector<BFieldElement>(key.values.rbegin(), key.values.rend()), {}};

  // The program's bytes, no memory, five tokens, no digests.
  lumera::BinaryWriter program;
  // The program's own layout is not under test, so its bytes come from its encoder and the rest is
  // spelled out.
  lock.program.encode_binary(program);
  std::vector<uint8_t> expected = program.bytes();
  // Holds expected by reference, so it goes on working after expected is refilled below.
  const auto append = [&](const std::vector<uint8_t>& bytes) {
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  };
  append(u64_bytes(0));
  append(u64_bytes(5));
  for (uint64_t v : {81, 80, 79, 78, 77}) append(u64_bytes(v));
  append(u64_bytes(0));
  EXPECT_EQ(serialize_lock_script_and_witness_binary(hash_lock), expected);

  // Memory pairs as address then value; digests as 40 bytes each.
  const LockScriptAndWitness full{
      Program(), {{BFieldElement(2), BFieldElement(3)}}, {}, {digest(10)}};
  lumera::BinaryWriter empty_program;
  Program().encode_binary(empty_program);
  expected = empty_program.bytes();
  append(u64_bytes(1));
  append(u64_bytes(2));
  append(u64_bytes(3));
  append(u64_bytes(0));
  append(u64_bytes(1));
  // Five elements of 8 bytes make the 40 of a digest, with no length of its own in front.
  for (uint64_t v = 10; v < 15; ++v) append(u64_bytes(v));
  EXPECT_EQ(serialize_lock_script_and_witness_binary(full), expected);
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction
