/*
 * Checks DataType and the comparison generator on the host, without running the VM. Types are
 * built through the public factories and compared with literal sizes, labels and payloads, while
 * generated code is rendered to text and compared with literal listings. Refused calls are
 * observed as thrown lumera::Panic exceptions whose messages are matched.
 */
#include "oasm_lib/data_type/data_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::data_type {
namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

// Each row gives a type with its stack size, static length and label, so the difference between
// the two sizes can be read off directly: pointer-like types have stack size 1 whatever they hold.
TEST(DataType, SizesAndLabels) {
  struct Case {
    DataType type;
    uint64_t stack_size;
    std::optional<uint64_t> static_length;
    std::string label;
  };
  // Static length 2 + 5 = 7, which the last row of the table doubles to 14 for an array of two.
  const StructType two_fields{"Point", {{"x", DataType::U64()}, {"d", DataType::Digest()}}};
  // The brackets, colons and spaces in the name show that the label carries it through unchanged.
  const StructType with_pointer{"Holder<T>::with spaces", {{"p", DataType::VoidPointer()}}};
  const Case kCases[] = {
      {DataType::Bool(), 1, 1, "bool"},
      {DataType::U32(), 1, 1, "u32"},
      {DataType::U64(), 2, 2, "u64"},
      {DataType::U128(), 4, 4, "u128"},
      {DataType::I128(), 4, 4, "i128"},
      {DataType::Bfe(), 1, 1, "bfe"},
      {DataType::Xfe(), 3, 3, "xfe"},
      {DataType::Digest(), 5, 5, "digest"},
      {DataType::VoidPointer(), 1, std::nullopt, "void_pointer"},
      {DataType::List(DataType::U64()), 1, std::nullopt, "list_Lu64R"},
      {DataType::Array(DataType::Digest(), 3), 1, 15, "array3___digest"},
      {DataType::Array(DataType::U64(), 4), 1, 8, "array4___u64"},
      {DataType::Array(DataType::U64(), 0), 1, 0, "array0___u64"},
      {DataType::Array(DataType::List(DataType::Bfe()), 2), 1, std::nullopt, "array2___list_LbfeR"},
      {DataType::Tuple({}), 0, 0, "tuple_LR"},
      {DataType::Tuple({DataType::U128()}), 4, 4, "tuple_Lu128R"},
      {DataType::Tuple({DataType::U64(), DataType::Bool()}), 3, 3, "tuple_Lu64___boolR"},
      {DataType::Tuple({DataType::List(DataType::Bfe()), DataType::U32()}), 2, std::nullopt,
       "tuple_Llist_LbfeR___u32R"},
      {DataType::List(DataType::Tuple({DataType::U32(), DataType::Xfe()})), 1, std::nullopt,
       "list_Ltuple_Lu32___xfeRR"},
      {DataType::Struct(two_fields), 1, 7, "Point"},
      {DataType::Struct(with_pointer), 1, std::nullopt, "Holder<T>::with spaces"},
      {DataType::Struct(StructType{"Empty", {}}), 1, 0, "Empty"},
      {DataType::Array(DataType::Struct(two_fields), 2), 1, 14, "array2___Point"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.type.stack_size(), c.stack_size);
    EXPECT_EQ(c.type.static_length(), c.static_length);
    EXPECT_EQ(c.type.label_friendly_name(), c.label);
  }
}

// Pins the numeric values at both ends of the enum and at the step from Digest to List; inserting
// or removing an enumerator before one of these positions makes the test fail.
TEST(DataType, VariantNumbersFollowDeclarationOrder) {
  EXPECT_EQ(static_cast<int>(DataType::Bool().kind()), 0);
  EXPECT_EQ(static_cast<int>(DataType::Digest().kind()), 7);
  EXPECT_EQ(static_cast<int>(DataType::List(DataType::Bool()).kind()), 8);
  EXPECT_EQ(static_cast<int>(DataType::VoidPointer().kind()), 11);
  EXPECT_EQ(static_cast<int>(DataType::Struct({"S", {}}).kind()), 12);
}

// Starts from equal arrays, then changes the length, the element type and the kind. The struct and
// tuple cases do the same for a field name, a struct name and the number of elements.
TEST(DataType, EqualityLooksAtEveryPart) {
  const DataType base = DataType::Array(DataType::U32(), 3);
  EXPECT_EQ(base, DataType::Array(DataType::U32(), 3));
  EXPECT_NE(base, DataType::Array(DataType::U32(), 4));
  EXPECT_NE(base, DataType::Array(DataType::Bool(), 3));
  EXPECT_NE(base, DataType::List(DataType::U32()));
  EXPECT_NE(DataType::Struct({"S", {{"a", DataType::U32()}}}),
            DataType::Struct({"S", {{"b", DataType::U32()}}}));
  EXPECT_NE(DataType::Struct({"S", {}}), DataType::Struct({"T", {}}));
  EXPECT_NE(DataType::Tuple({DataType::U32()}),
            DataType::Tuple({DataType::U32(), DataType::U32()}));
}

// The nesting runs through a list, a struct, a tuple, an array and another list, so a copy that
// shared storage at some level would depend on the object destroyed below.
TEST(DataType, DeepCopyOutlivesItsSource) {
  auto source = std::make_unique<DataType>(DataType::List(
      DataType::Struct({"Outer",
                        {{"inner", DataType::Tuple({DataType::Array(DataType::Digest(), 2),
                                                    DataType::List(DataType::U64())})}}})));
  const DataType copy = *source;
  const DataType expected = *source;
  // Destroying the source must come before the comparisons; otherwise storage shared with it would
  // still be alive and go unnoticed.
  source.reset();
  EXPECT_EQ(copy, expected);
  // Both copies come from the same source, so their equality alone says nothing about the content;
  // the literal texts here and below do.
  EXPECT_EQ(copy.label_friendly_name(), "list_LOuterR");
  const StructType outer = copy.element_type().struct_type();
  ASSERT_EQ(outer.fields.size(), 1u);
  EXPECT_EQ(outer.fields[0].first, "inner");
  EXPECT_EQ(outer.fields[0].second.label_friendly_name(), "tuple_Larray2___digest___list_Lu64RR");
}

// An array survives the round trip through ArrayType, and each accessor panics on a kind it does
// not serve. List is the near miss: it has an element type but no array length.
TEST(DataType, PayloadAccessorsRefuseOtherVariants) {
  EXPECT_EQ(DataType::Array(DataType::Xfe(), 9).array_type(), (ArrayType{DataType::Xfe(), 9}));
  EXPECT_EQ(DataType::Array(ArrayType{DataType::Xfe(), 9}), DataType::Array(DataType::Xfe(), 9));
  // The casts to void discard results that are declared [[nodiscard]].
  EXPECT_THAT([] { (void)DataType::U32().element_type(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("no element type")));
  EXPECT_THAT([] { (void)DataType::List(DataType::U32()).array_length(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("not an array")));
  EXPECT_THAT([] { (void)DataType::Bool().tuple_elements(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("not a tuple")));
  EXPECT_THAT([] { (void)DataType::Bool().struct_type(); },
              ThrowsMessage<lumera::Panic>(HasSubstr("not a struct")));
}

// For n ≥ 2 the listing has n − 1 times `swap n+1 eq`, once `swap 2 eq`, then n − 1 times `mul`;
// sizes 0 and 1 are special cases without a swap.
TEST(CompareElemOfStackSize, Listings) {
  struct Case {
    uint64_t stack_size;
    std::string listing;
  };
  const Case kCases[] = {
      {0, "push 1"},
      {1, "eq"},
      {2, "swap 3 eq swap 2 eq mul"},
      {3, "swap 4 eq swap 4 eq swap 2 eq mul mul"},
      {5, "swap 6 eq swap 6 eq swap 6 eq swap 6 eq swap 2 eq mul mul mul mul"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "stack_size=" << c.stack_size);
    EXPECT_EQ(assembly::render(compare_elem_of_stack_size(c.stack_size)), c.listing);
  }
}

TEST(CompareElemOfStackSize, LengthUpToTheRegisterLimit) {
  for (uint64_t n = 2; n <= 14; ++n) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    EXPECT_EQ(compare_elem_of_stack_size(n).size(), 3 * n - 1);
  }
  EXPECT_EQ(compare_elem_of_stack_size(5).size(), 14u);
  EXPECT_EQ(compare_elem_of_stack_size(14).size(), 41u);
  // The first fifteen characters suffice to show that the largest size uses `swap 15`.
  EXPECT_EQ(assembly::render(compare_elem_of_stack_size(14)).substr(0, 15), "swap 15 eq swap");
}

// 15 is the first size refused, since 15 + 1 is not below 16. The huge value shows that the check
// comes before space is reserved for the instructions.
TEST(CompareElemOfStackSize, StopsAtFifteenWords) {
  for (const uint64_t n : {uint64_t{15}, uint64_t{16}, uint64_t{1} << 40}) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    // A plain string must match the whole panic message, not just a part of it.
    EXPECT_THAT(
        [n] { (void)compare_elem_of_stack_size(n); },
        ThrowsMessage<lumera::Panic>("assertion failed: stack_size + 1 < NUM_OP_STACK_REGISTERS"));
  }
}

}  // namespace
}  // namespace oasm_lib::data_type
