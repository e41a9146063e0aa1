/*
 * Flattens small proof streams and compares the result, element by element, with layouts written
 * out by hand. The streams hold no items, one item and three items of different kinds, so the
 * total, the item count and the length slots are all checked.
 */
#include "orvik_vm/proof/proof.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvik_vm::proof {
namespace {

using lumera::math::XFieldElement;
using proof_item::CommitmentRoot;
using proof_item::FriLastCodeword;
using proof_item::PaddedHeightLog2;
using proof_item::ProofItem;
using proof_stream::ProofStream;

std::vector<uint64_t> values(const Proof& proof) {
  std::vector<uint64_t> out;
  for (const auto& e : proof.elements) out.push_back(e.value());
  return out;
}

TEST(Proof, LayoutOfAFlattenedStream) {
  // The total of 1 counts just the item count, 0.
  EXPECT_EQ(values(Proof::from(ProofStream{})), (std::vector<uint64_t>{1, 0}));

  ProofStream height;
  height.enqueue({PaddedHeightLog2{13}});
  // Four elements follow the total: one item, its length 2, kind number 7 and the value 13.
  EXPECT_EQ(values(Proof::from(std::move(height))), (std::vector<uint64_t>{4, 1, 2, 7, 13}));

  // [L, n, len_i, e_i ...]: L counts everything after it, each item behind its length.
  ProofStream stream;
  const lumera::tip5::Digest root{
      {BFieldElement(1), BFieldElement(2), BFieldElement(3), BFieldElement(4), BFieldElement(5)}};
  const std::vector<ProofItem> items{{PaddedHeightLog2{8}},
                                     {CommitmentRoot{root}},
                                     {FriLastCodeword{{XFieldElement(BFieldElement(9))}}}};
  for (const auto& item : items) stream.enqueue(item);
  // The expected total is 1 for the count, 3 for the length slots, and 2 + 6 + 6 for the items, 18
  // in all.
  const Proof proof = Proof::from(std::move(stream));
  // clang-format off
  EXPECT_EQ(values(proof), (std::vector<uint64_t>{1 + 3 + 2 + 6 + 6, 3,
                                                  2, 7, 8,
                                                  6, 0, 1, 2, 3, 4, 5,
                                                  6, 9, 4, 1, 9, 0, 0}));
  // clang-format on
}

}  // namespace
}  // namespace orvik_vm::proof
