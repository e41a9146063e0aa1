/*
 * Pins the encoding of all twelve item kinds to literal numbers and checks that decoding reverses
 * it. The case table gives the start and total length of each encoding; one shared loop then
 * checks kind number, absorption, round trip and refusal of each shorter prefix. Further tests
 * build malformed polynomial encodings by hand, check the offsets of row data, and make sure
 * copied rows are independent.
 */
#include "orvik_vm/proof_item/proof_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvik_vm::proof_item {
namespace {

using ::testing::ElementsAreArray;

BFieldElement b(uint64_t v) { return BFieldElement(v); }
// One extension element from its three coefficients, lowest first.
XFieldElement x(uint64_t c0, uint64_t c1, uint64_t c2) { return {b(c0), b(c1), b(c2)}; }
// Five consecutive values, so that the order of digest elements is visible in an encoding.
Digest digest(uint64_t first) {
  return Digest{{b(first), b(first + 1), b(first + 2), b(first + 3), b(first + 4)}};
}

std::vector<uint64_t> values(const std::vector<BFieldElement>& elements) {
  std::vector<uint64_t> out;
  for (const auto& e : elements) out.push_back(e.value());
  return out;
}

// The head of an encoding (up to `n` elements) and its length.
struct Shape {
  std::vector<uint64_t> head;
  std::size_t size;
};

TEST(ProofItem, EncodingOfEveryKind) {
  MainRow main_row{};
  // Starting at 1000 keeps row values apart from the small kind numbers and counts in front of
  // them.
  for (std::size_t i = 0; i < main_row.size(); ++i) main_row[i] = b(1000 + i);
  AuxRow aux_row{};
  for (std::size_t i = 0; i < aux_row.size(); ++i) aux_row[i] = x(3 * i, 3 * i + 1, 3 * i + 2);
  OodMainRowValues ood_main{};
  for (std::size_t i = 0; i < ood_main.size(); ++i) ood_main[i] = x(i, 0, 7);
  const QuotientSegmentValues segments{x(1, 2, 3), x(4, 5, 6), x(7, 8, 9), x(10, 11, 12)};

  struct Case {
    std::string name;
    ProofItem item;
    Shape shape;
  };
  // Fixed-size payloads follow the kind number directly: OodMainRow takes 1 + 3 * 379 = 1138
  // elements. Others carry a length first: two opened main rows need 1 + 2 * 379 = 759 for count
  // and rows, and 761 with kind and length. FriQueryResponse puts its leaves before its digests,
  // the reverse of its member order; its 15 is (1 + 7) + (1 + 6).
  const Case kCases[] = {
      {"CommitmentRoot", {CommitmentRoot{digest(10)}}, {{0, 10, 11, 12, 13, 14}, 6}},
      {"OodMainRow", {OodMainRow{ood_main}}, {{1, 0, 0, 7, 1, 0, 7}, 1138}},
      {"OodAuxRow", {OodAuxRow{aux_row}}, {{2, 0, 1, 2, 3, 4, 5}, 265}},
      {"OodQuotientSegments",
       {OodQuotientSegments{segments}},
       {{3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 13}},
      {"AuthDigests", {AuthDigests{{digest(1), digest(6)}}}, {{4, 11, 2, 1, 2, 3, 4, 5, 6}, 13}},
      {"OpenedMainRows", {OpenedMainRows{{main_row, main_row}}}, {{5, 759, 2, 1000, 1001}, 761}},
      {"OpenedAuxRows", {OpenedAuxRows{{aux_row}}}, {{6, 265, 1, 0, 1, 2}, 267}},
      {"PaddedHeightLog2", {PaddedHeightLog2{17}}, {{7, 17}, 2}},
      {"OpenedQuotientSegments",
       {OpenedQuotientSegments{{segments, segments, segments}}},
       {{8, 37, 3, 1, 2, 3}, 39}},
      {"FriLastCodeword",
       {FriLastCodeword{{x(1, 2, 3), x(4, 5, 6)}}},
       {{9, 7, 2, 1, 2, 3, 4, 5, 6}, 9}},
      {"FriLastPolynomial",
       {FriLastPolynomial{Polynomial<XFieldElement>({x(1, 2, 3), x(4, 5, 6)})}},
       {{10, 8, 7, 2, 1, 2, 3, 4, 5, 6}, 10}},
      {"FriQueryResponse",
       {FriQueryResponse{{digest(20)}, {x(1, 2, 3), x(4, 5, 6)}}},
       {{11, 15, 7, 2, 1, 2, 3, 4, 5, 6, 6, 1, 20, 21, 22, 23, 24}, 17}},
      // Empty lists.
      {"AuthDigests empty", {AuthDigests{}}, {{4, 1, 0}, 3}},
      {"OpenedMainRows empty", {OpenedMainRows{}}, {{5, 1, 0}, 3}},
      {"FriLastCodeword empty", {FriLastCodeword{}}, {{9, 1, 0}, 3}},
      {"FriQueryResponse empty", {FriQueryResponse{}}, {{11, 4, 1, 0, 1, 0}, 6}},
      // Trailing zero coefficients are never encoded; the zero polynomial has none.
      {"FriLastPolynomial zero",
       {FriLastPolynomial{Polynomial<XFieldElement>({x(0, 0, 0), x(0, 0, 0)})}},
       {{10, 2, 1, 0}, 4}},
      {"FriLastPolynomial trailing zeros",
       {FriLastPolynomial{
           Polynomial<XFieldElement>({x(1, 2, 3), x(4, 5, 6), x(0, 0, 0), x(0, 0, 0)})}},
       {{10, 8, 7, 2, 1, 2, 3, 4, 5, 6}, 10}},
      {"FriLastPolynomial inner zero",
       {FriLastPolynomial{Polynomial<XFieldElement>({x(0, 0, 0), x(0, 1, 0)})}},
       {{10, 8, 7, 2, 0, 0, 0, 0, 1, 0}, 10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto encoding = c.item.encode();
    ASSERT_EQ(encoding.size(), c.shape.size);
    // For the long row kinds the table lists the first few elements, so just that much is
    // compared; the total size was checked above.
    const auto head = values(encoding);
    EXPECT_THAT(std::vector<uint64_t>(
                    head.begin(), head.begin() + static_cast<std::ptrdiff_t>(c.shape.head.size())),
                ElementsAreArray(c.shape.head));
    EXPECT_EQ(encoding.front().value(), static_cast<uint64_t>(c.item.kind()));
    EXPECT_EQ(c.item.is_absorbed_on_enqueue(), static_cast<uint32_t>(c.item.kind()) <= 3);

    // The encoding reads back as the same item, and nothing shorter is an item.
    const auto decoded = ProofItem::decode(encoding);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    // Holds for the trailing-zeros case as well, although the decoded polynomial was built from
    // two coefficients and the original from four.
    EXPECT_EQ(*decoded, c.item);
    EXPECT_EQ(decoded->encode(), encoding);
    // Starts at cut 0, the empty input, and stops one element short of the full encoding.
    for (std::size_t cut = 0; cut < encoding.size(); ++cut) {
      ASSERT_FALSE(ProofItem::decode(std::span(encoding).first(cut)).has_value()) << cut;
    }
  }
}

// A last FRI polynomial has exactly one encoding: a coefficient list that ends in a zero is
// refused, however it is otherwise well formed, so no proof has two byte strings.
TEST(ProofItem, DecodeRefusesTrailingZeroCoefficients) {
  // The encoding of a FriLastPolynomial item with the coefficient list `coefficients`.
  const auto encoding_of = [](const std::vector<XFieldElement>& coefficients) {
    const uint64_t count = coefficients.size();
    // Built by hand because the encoder drops trailing zeros and so cannot produce these inputs.
    // The outer length covers the inner length, the count and the coefficients. A single zero
    // coefficient gives [10, 5, 4, 1, 0, 0, 0].
    std::vector<BFieldElement> out = {b(10), b(2 + 3 * count), b(1 + 3 * count), b(count)};
    for (const auto& c : coefficients)
      out.insert(out.end(), c.coefficients.begin(), c.coefficients.end());
    return out;
  };
  const XFieldElement zero = x(0, 0, 0);
  struct Case {
    std::string name;
    std::vector<XFieldElement> coefficients;
  };
  // x(0, 0, 4) in the last case is not zero, since one of its coefficients is set; the list fails
  // because of the two zeros after it.
  const Case kCases[] = {
      {"zero polynomial as one zero", {zero}},
      {"zero polynomial as two zeros", {zero, zero}},
      {"one trailing zero", {x(1, 2, 3), zero}},
      {"two trailing zeros", {x(1, 2, 3), x(0, 0, 4), zero, zero}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto decoded = ProofItem::decode(encoding_of(c.coefficients));
    ASSERT_FALSE(decoded.has_value());
    // The lengths in these inputs are consistent, so the trailing zero is the reason for refusal,
    // and the error reports the full list size.
    EXPECT_EQ(decoded.error(), (lumera::math::BFieldCodecError{
                                   lumera::math::BFieldCodecError::Kind::kTrailingZeroCoefficient,
                                   c.coefficients.size()}));
  }
  // Zero coefficients below the last one belong to the polynomial.
  for (const auto& coefficients : std::vector<std::vector<XFieldElement>>{
           {}, {x(0, 0, 1)}, {zero, x(0, 1, 0)}, {x(1, 0, 0), zero, zero, x(0, 0, 5)}}) {
    // The sizes 0, 1, 2 and 4 differ, so they are enough to name the failing list. The empty one
    // is the zero polynomial, [10, 2, 1, 0].
    SCOPED_TRACE(coefficients.size());
    const auto encoding = encoding_of(coefficients);
    const auto decoded = ProofItem::decode(encoding);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(decoded->encode(), encoding);
  }
}

TEST(ProofItem, RowPayloadsAreWrittenBackToBackInColumnOrder) {
  OodMainRowValues ood_main{};
  for (std::size_t i = 0; i < ood_main.size(); ++i) ood_main[i] = x(i, 2 * i, 3 * i);
  const auto encoding = ProofItem{OodMainRow{ood_main}}.encode();
  // One element, the kind number, precedes the row, so column i starts at 1 + 3 * i.
  for (std::size_t i = 0; i < ood_main.size(); ++i) {
    ASSERT_EQ(encoding[1 + 3 * i].value(), i);
    ASSERT_EQ(encoding[2 + 3 * i].value(), 2 * i);
    ASSERT_EQ(encoding[3 + 3 * i].value(), 3 * i);
  }
  MainRow row{};
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = b(i);
  const auto opened = ProofItem{OpenedMainRows{{row, row}}}.encode();
  // Kind, length and count come first, hence the offset of 3. The second row follows without a
  // separator, so at i = 379 the value is 0 again.
  for (std::size_t i = 0; i < 2 * row.size(); ++i) {
    ASSERT_EQ(opened[3 + i].value(), i % row.size());
  }
}

TEST(ProofItem, CopiesOfBoxedRowsAreDeep) {
  // AuxRow{} is all zeros, so a write that reached the original through a shared box would show up
  // in the check below.
  OodAuxRow original{AuxRow{}};
  OodAuxRow copy = original;
  (*copy.row)[0] = x(5, 0, 0);
  EXPECT_TRUE((*original.row)[0].is_zero());
  EXPECT_FALSE(original == copy);
}

}  // namespace
}  // namespace orvik_vm::proof_item
