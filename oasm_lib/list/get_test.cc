/*
 * Tests Get on three levels: the exact instructions it generates, the element types it accepts,
 * and runs of the generated code on the VM. The runs first read lists that a helper lays out
 * directly in memory, then lists built by Push, so a layout mistake common to Get and the helper
 * would still show against Push. The last test drives the bounds checks with lengths near 2^32,
 * which need no large memory.
 */
#include "oasm_lib/list/get.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/panic.h"
#include "oasm_lib/list/new.h"
#include "oasm_lib/list/push.h"
#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::list {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using data_type::DataType;
using orvik_isa::instruction::OpStackError;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(Get, ListingOfDigestsAndItsDependency) {
  library::Library library;
  EXPECT_EQ(Get(DataType::Digest()).code(library),
            assembly::parse("oasmlib_list_get_element___digest: dup 1 call oasmlib_list_length "
                            "dup 1 lt assert error_id 380 addi 1 push 5 mul split pick 1 push 0 "
                            "eq assert error_id 381 add read_mem 5 pop 1 return"));
  // code() puts just the dependency into the library. The body of Get itself is added by import(),
  // as the second half of this test shows.
  EXPECT_EQ(library.all_external_dependencies().size(), 1u);  // Length

  library::Library fresh;
  EXPECT_EQ(fresh.import(Get(DataType::Digest())), "oasmlib_list_get_element___digest");
  const auto bodies = fresh.all_external_dependencies();
  // The imported snippet comes first and its dependency after it. The first instruction of a body
  // is its label, which is enough to tell the two apart.
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(assembly::render(bodies[0].front()), "oasmlib_list_get_element___digest:");
  EXPECT_EQ(assembly::render(bodies[1].front()), "oasmlib_list_length:");
}

TEST(Get, ListingOfOneWordAndOfSevenWordElements) {
  library::Library library;
  // One word: no multiplication.
  EXPECT_EQ(Get(DataType::U32()).code(library),
            assembly::parse("oasmlib_list_get_element___u32: dup 1 call oasmlib_list_length "
                            "dup 1 lt assert error_id 380 addi 1 split pick 1 push 0 eq "
                            "assert error_id 381 add read_mem 1 pop 1 return"));
  // Five digest words and two more make s = 7, and the load is split into chunks of 5 and 2.
  EXPECT_EQ(Get(DataType::Tuple({DataType::Digest(), DataType::U64()})).code(library),
            assembly::parse("oasmlib_list_get_element___tuple_Ldigest___u64R: dup 1 "
                            "call oasmlib_list_length dup 1 lt assert error_id 380 addi 1 "
                            "push 7 mul split pick 1 push 0 eq assert error_id 381 add "
                            "read_mem 5 read_mem 2 pop 1 return"));
}

TEST(Get, ElementTypes) {
  EXPECT_THAT([] { (void)Get(DataType::List(DataType::Digest())); },
              ThrowsMessage<lumera::Panic>(HasSubstr("element should have static length")));
  EXPECT_THAT([] { (void)Get(DataType::VoidPointer()); },
              ThrowsMessage<lumera::Panic>(HasSubstr("element should have static length")));
  // An empty tuple does have a static length, but it is 0, so it passes the first check and fails
  // the second.
  EXPECT_THAT([] { (void)Get(DataType::Tuple({})); },
              ThrowsMessage<lumera::Panic>(HasSubstr("element must not be zero-sized")));
  // Pointers to arrays: one word per element.
  const Get arrays(DataType::Array(DataType::U32(), 3));
  // Pointer and index go in and one word comes out: 1 − 2 = −1.
  EXPECT_EQ(arrays.stack_diff(), -1);
  EXPECT_EQ(arrays.entrypoint(), "oasmlib_list_get_element___array3___u32");
  // No register limit: sixteen words are read in four chunks.
  const Get wide(DataType::Tuple(std::vector<DataType>(4, DataType::U128())));
  EXPECT_EQ(wide.stack_diff(), 14);
  EXPECT_TRUE(wide.sign_offs().empty());
}

// Element types of 1, 2, 3, 4, 5, 7 and 15 words. They stay below 16 because the test against Push
// builds a Push for each of them, and its constructor panics from 16 words on.
std::vector<DataType> element_types() {
  return {DataType::U32(),
          DataType::U64(),
          DataType::Xfe(),
          DataType::U128(),
          DataType::Digest(),
          DataType::Tuple({DataType::Digest(), DataType::U64()}),
          DataType::Tuple(std::vector<DataType>(3, DataType::Digest()))};
}

TEST(Get, ReadsElementsLaidOutInMemory) {
  const BFieldElement list(7 * memory::MEMORY_PAGE_WORDS);
  std::vector<DataType> types = element_types();
  types.push_back(DataType::Tuple(std::vector<DataType>(4, DataType::U128())));  // 16 words
  for (const DataType& type : types) {
    const Get get(type);
    SCOPED_TRACE(get.entrypoint());
    const uint64_t s = type.stack_size();
    std::vector<Words> elements;
    for (uint64_t i = 0; i < 4; ++i) elements.push_back(element_words(s, i));
    // The program depends on the element type alone, so it is linked once for all four indices.
    // Memory and stack are built anew for each index because the setup is moved into run().
    const std::vector<LabelledInstruction> program = get.link_for_isolated_run();
    for (uint64_t i = 0; i < elements.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "index=" << i);
      RunSetup setup;
      write_list(setup.ram, list, elements);
      setup.stack = {list, BFieldElement(i)};
      auto state = run(program, std::move(setup));
      ASSERT_TRUE(state.has_value()) << describe(state);
      EXPECT_EQ(outputs(*state), elements[i]);
    }
  }
}

TEST(Get, ReturnsWhatPushStored) {
  for (const DataType& type : element_types()) {
    const uint64_t s = type.stack_size();
    library::Library library;
    const std::string new_list = library.import(New());
    const std::string push = library.import(Push(type));
    const std::string get = library.import(Get(type));
    SCOPED_TRACE(get);
    constexpr uint64_t kCount = 3;
    std::string pushes = "call " + new_list;
    for (uint64_t i = 0; i < kCount; ++i) {
      // Push consumes the list pointer together with the element, so it gets a copy. The original
      // stays below for the next round and for the final Get.
      pushes += " dup 0";
      // element_words gives stack order, so pushing from front to back leaves the last word on
      // top.
      for (const BFieldElement& word : element_words(s, i)) pushes += " push " + word.to_string();
      pushes += " call " + push;
    }
    for (uint64_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(testing::Message() << "index=" << i);
      // Get consumes the last pointer, so each program rebuilds the whole list, reads one index
      // and ends with just that element as its output.
      const auto program =
          link(pushes + " push " + std::to_string(i) + " call " + get + " halt", library);
      auto state = run(program, {});
      ASSERT_TRUE(state.has_value()) << describe(state);
      EXPECT_EQ(outputs(*state), element_words(s, i));
    }
  }
}

// Covers three outcomes: a successful read, a failed assertion with its id, and a failed u32
// conversion, which a case marks by ok = false without an id.
TEST(Get, RefusesIndicesOutsideTheList) {
  struct Case {
    DataType type;
    uint64_t length;
    uint64_t index;
    std::optional<__int128> error_id;  // absent with ok: a successful read
    bool ok;
  };
  const uint64_t kMaxU32 = (uint64_t{1} << 32) - 1;
  const Case kCases[] = {
      {DataType::U32(), 1, 0, std::nullopt, true},
      {DataType::U32(), 1, 1, 380, false},
      {DataType::U32(), 0, 0, 380, false},
      {DataType::Digest(), 2, 5, 380, false},
      // (i + 1)·s against 2^32, measured from the length word.
      {DataType::Digest(), kMaxU32, 858993458, std::nullopt, true},  // 5(i + 1) = 2^32 − 1
      {DataType::Digest(), kMaxU32, 858993459, 381, false},          // 5(i + 1) = 2^32 + 4
      {DataType::U32(), kMaxU32, kMaxU32 - 1, std::nullopt, true},
      {DataType::U32(), kMaxU32, uint64_t{1} << 32, std::nullopt, false},  // no u32 index
  };
  const BFieldElement list(2 * memory::MEMORY_PAGE_WORDS);
  for (const Case& c : kCases) {
    const Get get(c.type);
    SCOPED_TRACE(testing::Message()
                 << get.entrypoint() << " length=" << c.length << " index=" << c.index);
    RunSetup setup;
    // The length word is the one word written. The checks look at nothing else in memory, so a
    // list of 2^32 − 1 elements costs nothing to set up.
    setup.ram[list] = BFieldElement(c.length);
    setup.stack = {list, BFieldElement(c.index)};
    auto state = run(get.link_for_isolated_run(), std::move(setup));
    if (c.ok) {
      ASSERT_TRUE(state.has_value()) << describe(state);
      EXPECT_EQ(outputs(*state), Words(c.type.stack_size()));  // unwritten words read 0
    } else if (c.error_id.has_value()) {
      EXPECT_EQ(assertion_id(state), c.error_id) << describe(state);
    } else {
      // `lt` converts its operands before the first assertion runs, so an index of 2^32 stops
      // there and never gets as far as error id 380.
      ASSERT_FALSE(state.has_value());
      EXPECT_EQ(state.error().source,
                InstructionError(OpStackError::failed_u32_conversion(BFieldElement(c.index))));
    }
  }
}

}  // namespace
}  // namespace oasm_lib::list
