/*
 * Checks how a kernel's fields become leaf encodings, a Merkle root, opening paths and compact
 * bytes. Expected encodings are written out by hand or built with the library encoder, and roots
 * are recomputed by plain pairwise hashing. Kernels come from a seeded generator, so the same seed
 * gives an equal kernel again. The copy and thread tests depend on whether the leaf cache is
 * filled yet: the first root or path request fills it even on a const kernel, so the order of
 * calls there matters.
 */
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::protocol::consensus::transaction::transaction_kernel {
namespace {

using lumera::tip5::Tip5;
using proof_abstractions::timestamp::Timestamp;
using type_scripts::NativeCurrencyAmount;
using util_types::mutator_set::AbsoluteIndexSet;
using util_types::mutator_set::AdditionRecord;
using util_types::mutator_set::RemovalRecord;
using util_types::mutator_set::testing::random_digest;
using Elements = std::vector<BFieldElement>;

Elements elements(std::initializer_list<uint64_t> values) {
  Elements out;
  for (const uint64_t v : values) out.emplace_back(v);
  return out;
}

Elements concat(std::initializer_list<Elements> parts) {
  Elements out;
  for (const Elements& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Puts the awkward encodings into one kernel: a default removal record next to a full one, an
// empty announcement next to a filled one, and a negative fee that needs more than 64 bits. The
// leaf cache is not in the initializer, so it starts unfilled.
TransactionKernel sample_kernel(uint64_t seed) {
  std::mt19937_64 rng(seed);
  RemovalRecord input{
      AbsoluteIndexSet::compute(random_digest(rng), random_digest(rng), random_digest(rng), 17),
      util_types::mutator_set::testing::two_chunks(rng)};
  return {
      .inputs = {input, RemovalRecord{}},
      .outputs = {AdditionRecord{random_digest(rng)}, AdditionRecord{random_digest(rng)}},
      .announcements = {Announcement{elements({11, 12})}, Announcement{}},
      .fee = NativeCurrencyAmount{-(__int128{1} << 70) - 3},
      .coinbase = NativeCurrencyAmount::coins(2),
      .timestamp = Timestamp{BFieldElement(1'700'000'000'000)},
      .mutator_set_hash = random_digest(rng),
      .flag = false,
  };
}

// The root by hashing the leaves and pairing them up level by level.
Digest reference_root(const TransactionKernel& kernel) {
  // The leaves come from mast_sequences itself, so this checks the hashing and the tree shape but
  // not the encodings.
  std::vector<Digest> level;
  for (const Elements& leaf : kernel.mast_sequences()) level.push_back(Tip5::hash_varlen(leaf));
  while (level.size() > 1) {
    std::vector<Digest> up;
    // Reading level[i + 1] needs an even count on each level below the root: 8 leaves give 4, then
    // 2, then 1.
    for (std::size_t i = 0; i < level.size(); i += 2) {
      up.push_back(Tip5::hash_pair(level[i], level[i + 1]));
    }
    level = std::move(up);
  }
  return level[0];
}

// Empty lists still encode their count, so no leaf is an empty sequence.
TEST(TransactionKernel, LeafEncodingsOfTheEmptyKernel) {
  TransactionKernel kernel;
  const auto leaves = kernel.mast_sequences();
  ASSERT_EQ(leaves.size(), 8u);
  const Elements expected[] = {elements({0}),
                               elements({0}),
                               elements({0}),
                               elements({0, 0, 0, 0}),
                               elements({0}),
                               elements({0}),
                               elements({0, 0, 0, 0, 0}),
                               elements({0})};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(leaves[i], expected[i]) << i;
  EXPECT_EQ(kernel.mast_hash(), reference_root(kernel));

  // A coinbase of zero is present and gets the leading 1, so it must not hash like an absent one.
  TransactionKernel zero_coinbase;
  zero_coinbase.coinbase = NativeCurrencyAmount{0};
  EXPECT_EQ(zero_coinbase.mast_sequences()[4], elements({1, 0, 0, 0, 0}));
  EXPECT_NE(zero_coinbase.mast_hash(), kernel.mast_hash());
}

TEST(TransactionKernel, LeafEncodings) {
  const TransactionKernel kernel = sample_kernel(1);
  const auto leaves = kernel.mast_sequences();
  const Elements first = lumera::math::encode(kernel.inputs[0]);
  const Elements second = lumera::math::encode(kernel.inputs[1]);
  // Input records differ in length, so each is preceded by its own; the outputs below go without,
  // at 5 elements each.
  EXPECT_EQ(leaves[0],
            concat({elements({2, first.size()}), first, elements({second.size()}), second}));
  EXPECT_EQ(leaves[0], encode_removal_records(kernel.inputs));
  EXPECT_EQ(leaves[1], concat({elements({2}), lumera::math::encode(kernel.outputs[0]),
                               lumera::math::encode(kernel.outputs[1])}));
  // The first announcement has m = 2 and gives 4, 3, 2, 11, 12; the empty one has m = 0 and gives
  // 2, 1, 0.
  EXPECT_EQ(leaves[2], elements({2, 4, 3, 2, 11, 12, 2, 1, 0}));
  // Two's complement in 32-bit limbs, lowest first. Inverting 2^70 + 2 gives -(2^70) - 3, so limb
  // 0 loses 2 and limb 2 loses 64, because bit 70 is bit 6 of that limb.
  const uint64_t low = 0xFFFF'FFFF;
  EXPECT_EQ(leaves[3], elements({low - 2, low, low - 64, low}));  // -(2^70) - 3
  EXPECT_EQ(leaves[4], concat({elements({1}), lumera::math::encode(*kernel.coinbase)}));
  EXPECT_EQ(leaves[4], encode_optional_amount(kernel.coinbase));
  EXPECT_EQ(leaves[5], elements({1'700'000'000'000}));
  EXPECT_EQ(leaves[6], lumera::math::encode(kernel.mutator_set_hash));
  EXPECT_EQ(leaves[7], elements({0}));
}

TEST(TransactionKernel, EveryMastPathRecomputesTheRoot) {
  const TransactionKernel kernel = sample_kernel(2);
  const Digest root = kernel.mast_hash();
  EXPECT_EQ(root, reference_root(kernel));
  for (std::size_t leaf = 0; leaf < kNumKernelFields; ++leaf) {
    const std::vector<Digest> path = kernel.mast_path(leaf);
    ASSERT_EQ(path.size(), 3u);
    Digest node = Tip5::hash_varlen(kernel.mast_sequences()[leaf]);
    std::size_t index = leaf;
    for (const Digest& sibling : path) {
      // The low bit of index says which side the node is on. Leaf 5 is a right child, then node 2
      // a left one, then node 1 a right one, so the sibling goes left, right, left.
      node = index % 2 == 0 ? Tip5::hash_pair(node, sibling) : Tip5::hash_pair(sibling, node);
      index /= 2;
    }
    EXPECT_EQ(node, root) << leaf;
  }
  EXPECT_EQ(kernel.mast_path(KernelField::kFlag), kernel.mast_path(7));
  EXPECT_THROW((void)kernel.mast_path(8), lumera::Panic);
}

TEST(TransactionKernel, CopiesKeepAFilledCacheOnly) {
  const TransactionKernel kernel = sample_kernel(3);
  // Must be copied before the mast_hash call below, which fills the kernel's cache.
  const TransactionKernel unfilled_copy = kernel;
  EXPECT_FALSE(unfilled_copy.leaf_cache.filled());

  const Digest root = kernel.mast_hash();
  TransactionKernel copy = kernel;
  ASSERT_TRUE(copy.leaf_cache.filled());
  EXPECT_EQ(copy.mast_hash(), root);
  EXPECT_EQ(copy, kernel);
  // The copy answers from the encodings it took along, not from its fields.
  copy.fee = NativeCurrencyAmount{1};
  EXPECT_EQ(copy.mast_hash(), root);

  TransactionKernel assigned;
  assigned = kernel;
  EXPECT_TRUE(assigned.leaf_cache.filled());
  // Assigning from an unfilled source must also clear the flag, or the target would go on
  // answering from its old encodings.
  assigned = unfilled_copy;
  EXPECT_FALSE(assigned.leaf_cache.filled());
  EXPECT_EQ(assigned.mast_hash(), root);
}

TEST(TransactionKernelConcurrency, FirstTreeRequestsFromManyThreadsGiveOneRoot) {
  const TransactionKernel kernel = sample_kernel(4);
  // Taken from a second kernel with the same seed, because computing it on the shared one would
  // fill that cache before the threads start.
  const Digest expected = reference_root(sample_kernel(4));
  // Sized up front so that each thread writes its own element without a lock.
  std::vector<Digest> roots(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < roots.size(); ++t) {
    threads.emplace_back([&, t] { roots[t] = kernel.merkle_tree().root(); });
  }
  for (auto& thread : threads) thread.join();
  for (const Digest& root : roots) EXPECT_EQ(root, expected);
}

TEST(TransactionKernel, CompactBinaryLayout) {
  std::mt19937_64 rng(5);
  const Digest output = random_digest(rng);
  const Digest ms_hash = random_digest(rng);
  const TransactionKernel kernel{
      .outputs = {AdditionRecord{output}},
      .announcements = {Announcement{elements({7, BFieldElement::kP - 1})}},
      .fee = NativeCurrencyAmount{-2},
      .coinbase = NativeCurrencyAmount{0x0102},
      .timestamp = Timestamp{BFieldElement(0x0A0B)},
      .mutator_set_hash = ms_hash,
  };
  std::vector<uint8_t> expected;
  // Lowest byte first: 0x0A0B becomes 0B 0A and six zero bytes.
  const auto u64 = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto digest = [&](const Digest& d) {
    for (const BFieldElement& e : d.values) u64(e.value());
  };
  u64(0);  // inputs
  u64(1);  // outputs
  digest(output);
  u64(1);  // announcements
  u64(2);
  u64(7);
  u64(BFieldElement::kP - 1);
  expected.push_back(0xFE);  // fee -2: sixteen bytes of two's complement
  expected.insert(expected.end(), 15, 0xFF);
  expected.push_back(1);  // coinbase present
  expected.insert(expected.end(), {0x02, 0x01});
  expected.insert(expected.end(), 14, 0);
  u64(0x0A0B);
  digest(ms_hash);
  expected.push_back(0);  // flag
  EXPECT_EQ(serialize_transaction_kernel_binary(kernel), expected);

  TransactionKernel with_input = kernel;
  with_input.inputs.push_back(sample_kernel(6).inputs[0]);
  with_input.coinbase.reset();
  lumera::BinaryWriter input;
  with_input.inputs[0].encode_binary(input);
  const std::vector<uint8_t> bytes = serialize_transaction_kernel_binary(with_input);
  // The input count keeps its 8 bytes and the coinbase its presence byte, so the size grows by the
  // record and shrinks only by the 16 amount bytes.
  ASSERT_EQ(bytes.size(), expected.size() + input.bytes().size() - 16);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_TRUE(std::equal(input.bytes().begin(), input.bytes().end(), bytes.begin() + 8));
}

}  // namespace
}  // namespace veltor_cash::protocol::consensus::transaction::transaction_kernel
