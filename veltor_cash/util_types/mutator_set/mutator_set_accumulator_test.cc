/*
 * Checks the field encoding, hash, byte form and JSON reading of the accumulator against values
 * put together by hand. Most tests share one sample with two MMRs of different size and a window
 * of three positions. The JSON test takes that sample in its accepted shapes, then alters it to
 * reach each expected error text.
 */
#include "veltor_cash/util_types/mutator_set/mutator_set_accumulator.h"

#include <gtest/gtest.h>

#include <random>

#include "lumera/tip5/tip5.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::util_types::mutator_set {
namespace {

using lumera::Json;
using lumera::math::BFieldElement;
using lumera::tip5::Tip5;
using testing::random_digest;

// Peak counts match the leaf counts: 3 leaves make trees of 2 and 1, hence two peaks, and 1 leaf
// makes one. The positions are unsorted and include 0 and 2^20 - 1, the last one in the window.
MutatorSetAccumulator sample_accumulator() {
  std::mt19937_64 rng(10);
  return {
      .aocl = {3, {random_digest(rng), random_digest(rng)}},
      .swbf_inactive = {1, {random_digest(rng)}},
      .swbf_active = {{5, 1'048'575, 0}},
  };
}

Json mmr_json(const MmrAccumulator& mmr) {
  // Starting from an explicit array keeps the peaks a list even when the MMR has none.
  Json peaks = Json::array();
  for (const Digest& p : mmr.peaks) peaks.push_back(p.to_hex());
  return {{"leaf_count", mmr.leaf_count}, {"peaks", peaks}};
}

TEST(ActiveWindow, FieldEncoding) {
  // An empty window still encodes to two elements: the count 0, preceded by the length 1 of that
  // list. With two positions the list is [2, 5, 9], so its length is 3.
  EXPECT_EQ(lumera::math::encode(ActiveWindow{}),
            (std::vector<BFieldElement>{BFieldElement(1), BFieldElement(0)}));
  EXPECT_EQ(lumera::math::encode(ActiveWindow{{5, 9}}),
            (std::vector<BFieldElement>{BFieldElement(3), BFieldElement(2), BFieldElement(5),
                                        BFieldElement(9)}));
}

TEST(MutatorSetAccumulator, Hash) {
  const BFieldElement empty_window[] = {BFieldElement(1), BFieldElement(0)};
  // Both MMRs are empty here and bag to the same digest, which is why the expected value uses aocl
  // twice.
  const MutatorSetAccumulator empty;
  EXPECT_EQ(empty.hash(),
            Tip5::hash_pair(Tip5::hash_pair(empty.aocl.bag_peaks(), empty.aocl.bag_peaks()),
                            Tip5::hash_pair(Tip5::hash_varlen(empty_window), Digest())));

  const MutatorSetAccumulator a = sample_accumulator();
  const BFieldElement window[] = {BFieldElement(4), BFieldElement(3), BFieldElement(5),
                                  BFieldElement(1'048'575), BFieldElement(0)};
  EXPECT_EQ(a.hash(),
            Tip5::hash_pair(Tip5::hash_pair(a.aocl.bag_peaks(), a.swbf_inactive.bag_peaks()),
                            Tip5::hash_pair(Tip5::hash_varlen(window), Digest())));
  MutatorSetAccumulator swapped = a;
  // Exchanging the MMRs must change the hash, so neither can stand in for the other.
  std::swap(swapped.aocl, swapped.swbf_inactive);
  EXPECT_NE(swapped.hash(), a.hash());
}

TEST(MutatorSetAccumulator, BinaryForm) {
  const MutatorSetAccumulator a = sample_accumulator();
  lumera::BinaryWriter w;
  a.encode_binary(w);
  lumera::BinaryWriter expected;
  a.aocl.encode_binary(expected);
  a.swbf_inactive.encode_binary(expected);
  // The count is written by hand as a u64, which pins the width that put_len gives it.
  expected.put_u64(3);
  for (const uint32_t p : a.swbf_active.sbf) expected.put_u32(p);
  EXPECT_EQ(w.bytes(), expected.bytes());
  // Per MMR a leaf count, a peak count and 40 bytes a peak; then the window's count and three u32:
  // 96 + 56 + 20 = 172.
  EXPECT_EQ(w.bytes().size(), (8 + 8 + 80) + (8 + 8 + 40) + (8 + 12u));
}

TEST(MutatorSetAccumulator, JsonForms) {
  const MutatorSetAccumulator a = sample_accumulator();
  const Json sbf = Json::array({5, 1'048'575, 0});
  const Json object = {{"aocl", mmr_json(a.aocl)},
                       {"swbf_inactive", mmr_json(a.swbf_inactive)},
                       {"swbf_active", {{"sbf", sbf}}}};
  Json extra = object;
  extra["height"] = 12;
  // The window needs its own array around the list. Without it the three positions would stand
  // where the record's single field belongs.
  const Json array = Json::array({mmr_json(a.aocl), mmr_json(a.swbf_inactive), Json::array({sbf})});
  for (const Json& form : {object, extra, array}) {
    SCOPED_TRACE(form.dump());
    EXPECT_EQ(MutatorSetAccumulator::from_json(form), a);
  }

  Json missing = object;
  missing.erase("swbf_active");
  Json too_large = object;
  // 2^32 is the smallest value that no longer fits a u32.
  too_large["swbf_active"]["sbf"] = Json::array({uint64_t{1} << 32});
  struct Case {
    Json value;
    std::string error;
  };
  const Case errors[] = {
      {missing, "missing field `swbf_active`"},
      {Json::array({mmr_json(a.aocl), mmr_json(a.swbf_inactive)}),
       "invalid length 2, expected struct MutatorSetAccumulator with 3 elements"},
      {Json::array({mmr_json(a.aocl), mmr_json(a.swbf_inactive), Json::array()}),
       "invalid length 0, expected struct ActiveWindow with 1 element"},
      {too_large, "invalid value: integer `4294967296`, expected u32"},
      {Json(nullptr), "invalid type: null, expected struct MutatorSetAccumulator"},
  };
  for (const Case& c : errors) {
    EXPECT_EQ(MutatorSetAccumulator::from_json(c.value), tl::unexpected(c.error)) << c.value;
  }

  // Parsed from text because assigning the same key twice in code would leave one entry. Parsing
  // itself succeeds; the repeat is reported when the record is read.
  const auto repeated = lumera::parse_json(R"({"sbf": [1], "sbf": [2]})");
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(ActiveWindow::from_json(*repeated),
            tl::unexpected(std::string("duplicate field `sbf`")));
}

}  // namespace
}  // namespace veltor_cash::util_types::mutator_set
