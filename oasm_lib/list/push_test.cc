/*
 * Tests Push by its exact instructions, the element types it refuses, its sign-offs and stack
 * effect, and by running the generated code. The runs compare the whole list in memory before and
 * after an append, using helpers that write and read the layout independently of Push. The last
 * test sets huge lengths directly to reach the limit of the offset check, including what memory
 * holds after a failure.
 */
#include "oasm_lib/list/push.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/panic.h"
#include "oasm_lib/list/get.h"
#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::list {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using data_type::DataType;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(Push, Listings) {
  library::Library library;
  EXPECT_EQ(Push(DataType::U32()).code(library),
            assembly::parse("oasmlib_list_push___u32: pick 1 read_mem 1 addi 1 dup 1 addi 1 "
                            "pick 1 write_mem 1 pick 1 dup 0 split pop 1 push 0 eq "
                            "assert error_id 410 add write_mem 1 pop 1 return"));
  // `pick 5` fetches the pointer from under five element words, and `addi 4` moves the checked
  // offset from the first word of the new element to its last.
  EXPECT_EQ(Push(DataType::Digest()).code(library),
            assembly::parse("oasmlib_list_push___digest: pick 5 read_mem 1 addi 1 dup 1 "
                            "addi 1 pick 1 write_mem 1 pick 1 push 5 mul dup 0 addi 4 split "
                            "pop 1 push 0 eq assert error_id 410 add write_mem 5 pop 1 return"));
  // Seven words: two stores.
  EXPECT_EQ(Push(DataType::Tuple({DataType::Digest(), DataType::U64()})).code(library),
            assembly::parse("oasmlib_list_push___tuple_Ldigest___u64R: pick 7 read_mem 1 "
                            "addi 1 dup 1 addi 1 pick 1 write_mem 1 pick 1 push 7 mul dup 0 "
                            "addi 6 split pop 1 push 0 eq assert error_id 410 add write_mem 5 "
                            "write_mem 2 pop 1 return"));
  // Push reads the length word with its own instructions and does not call Length, so three
  // generated bodies leave the library empty.
  EXPECT_TRUE(library.all_external_dependencies().empty());
}

TEST(Push, OneWordTypesShareTheirInstructions) {
  library::Library library;
  const auto u32_body = Push(DataType::U32()).code(library);
  for (const DataType& type : {DataType::Bfe(), DataType::Bool()}) {
    const Push push(type);
    SCOPED_TRACE(push.entrypoint());
    EXPECT_EQ(push.entrypoint(), "oasmlib_list_push___" + type.label_friendly_name());
    const auto body = push.code(library);
    // The sizes must match before the comparison below, since std::equal with three iterators
    // reads as many instructions from the second body as the first one has.
    ASSERT_EQ(body.size(), u32_body.size());
    EXPECT_EQ(assembly::render(body.front()), push.entrypoint() + ":");
    // The label carries the type's name and differs, so the comparison starts one instruction
    // later.
    EXPECT_TRUE(std::equal(body.begin() + 1, body.end(), u32_body.begin() + 1));
  }
}

TEST(Push, ElementTypesItRefuses) {
  // Four values of 4 words make exactly 16, the smallest size that is refused.
  const DataType four_u128 = DataType::Tuple(std::vector<DataType>(4, DataType::U128()));
  EXPECT_THAT(
      [&] { (void)Push(four_u128); },
      ThrowsMessage<lumera::Panic>(HasSubstr("assertion failed: element_type.stack_size() < 16")));
  // A list is itself a one-word pointer and passes the size check, so it is the missing static
  // length that stops it.
  EXPECT_THAT([] { (void)Push(DataType::List(DataType::U32())); },
              ThrowsMessage<lumera::Panic>(HasSubstr("element should have static length")));
  EXPECT_THAT([] { (void)Push(DataType::Tuple({})); },
              ThrowsMessage<lumera::Panic>(HasSubstr("element must not be zero-sized")));
  // The stack size is checked first: a list of 16 pointers has no static length either.
  EXPECT_THAT(
      [] { (void)Push(DataType::Tuple(std::vector<DataType>(16, DataType::VoidPointer()))); },
      ThrowsMessage<lumera::Panic>(HasSubstr("assertion failed: element_type.stack_size() < 16")));
  // Fifteen words still name a register.
  EXPECT_NO_THROW((void)Push(DataType::Tuple(std::vector<DataType>(3, DataType::Digest()))));
}

TEST(Push, SignOffsAndStackDiff) {
  struct Case {
    DataType type;
    size_t sign_offs;
  };
  // The sizes are 1, 2, 3, 4, 5, 1 and 6 words. The array counts as its one-word pointer and so
  // has an entry, while 4 and 6 words have none.
  const Case kCases[] = {
      {DataType::U32(), 1},
      {DataType::U64(), 1},
      {DataType::Xfe(), 1},
      {DataType::U128(), 0},
      {DataType::Digest(), 1},
      {DataType::Array(DataType::U32(), 3), 1},
      {DataType::Tuple({DataType::Digest(), DataType::Bool()}), 0},
  };
  for (const Case& c : kCases) {
    const Push push(c.type);
    SCOPED_TRACE(push.entrypoint());
    EXPECT_EQ(push.sign_offs().size(), c.sign_offs);
    // The s element words and the pointer are consumed and nothing is returned, so a digest gives
    // −6. The cast comes before the minus because negating an unsigned value would wrap around.
    EXPECT_EQ(push.stack_diff(), -static_cast<int64_t>(c.type.stack_size() + 1));
  }
}

// Element types of 1, 2, 3, 4, 5, 7 and 15 words.
std::vector<DataType> element_types() {
  return {DataType::U32(),
          DataType::U64(),
          DataType::Xfe(),
          DataType::U128(),
          DataType::Digest(),
          DataType::Tuple({DataType::Digest(), DataType::U64()}),
          DataType::Tuple(std::vector<DataType>(3, DataType::Digest()))};
}

TEST(Push, AppendsBehindTheElementsInMemory) {
  const BFieldElement list(3 * memory::MEMORY_PAGE_WORDS);
  for (const DataType& type : element_types()) {
    const uint64_t s = type.stack_size();
    const Push push(type);
    SCOPED_TRACE(push.entrypoint());
    const std::vector<LabelledInstruction> program = push.link_for_isolated_run();
    // Starts from an empty list, a list of one element and a longer one. The pushed element has
    // index n, so n = 0 stores small words and n = 1 and 3 store words near p.
    for (const uint64_t n : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << "n=" << n);
      std::vector<Words> elements;
      for (uint64_t i = 0; i < n; ++i) elements.push_back(element_words(s, i));
      RunSetup setup;
      write_list(setup.ram, list, elements);
      const Words pushed = element_words(s, n);
      setup.stack = {list};
      // The pointer goes in first and the element above it, its last word on top, which is the
      // order Push expects.
      setup.stack.insert(setup.stack.end(), pushed.begin(), pushed.end());

      auto state = run(program, std::move(setup));
      ASSERT_TRUE(state.has_value()) << describe(state);
      EXPECT_TRUE(outputs(*state).empty());
      EXPECT_EQ(peek(*state, list), BFieldElement(n + 1));
      elements.push_back(pushed);
      // Reads all n + 1 elements back, so an append that damaged an earlier element would show as
      // well.
      EXPECT_EQ(read_list(*state, list, n + 1, s), elements);
      // The top word lies lowest, the deepest word highest.
      EXPECT_EQ(peek(*state, list + BFieldElement(1 + n * s)), pushed.back());
      // For s = 5 and n = 3 the new element fills offsets 16 to 20: the top word is at 16, the
      // deepest at 20, and offset 21 must still read 0.
      EXPECT_EQ(peek(*state, list + BFieldElement(n * s + s)), pushed.front());
      EXPECT_EQ(peek(*state, list + BFieldElement(n * s + s + 1)), BFieldElement::zero());
    }
  }
}

// Pairs a length that just passes with the next one, which fails. For one-word elements the offset
// is n itself, so n = 2^32 is the first to have a non-zero high half. For digests one more element
// moves the last word from below 2^32 to above it.
TEST(Push, TheNewElementMustEndWithin2To32WordsOfTheFirst) {
  struct Case {
    DataType type;
    uint64_t length;
    bool fails;
  };
  const Case kCases[] = {
      {DataType::U32(), (uint64_t{1} << 32) - 1, false},  // last word at offset 2^32 − 1
      {DataType::U32(), uint64_t{1} << 32, true},
      {DataType::Digest(), 858993458, false},  // 5n + 4 = 2^32 − 2
      {DataType::Digest(), 858993459, true},   // 5n + 4 = 2^32 + 3
  };
  const BFieldElement list(memory::MEMORY_PAGE_WORDS);
  for (const Case& c : kCases) {
    const Push push(c.type);
    SCOPED_TRACE(testing::Message() << push.entrypoint() << " length=" << c.length);
    RunSetup setup;
    // Sets the length without writing any elements. Push reads nothing but this word, so the
    // missing elements make no difference.
    setup.ram[list] = BFieldElement(c.length);
    setup.stack = {list};
    const Words element = element_words(c.type.stack_size(), 0);
    setup.stack.insert(setup.stack.end(), element.begin(), element.end());
    auto state = run(push.link_for_isolated_run(), std::move(setup));
    if (c.fails) {
      EXPECT_EQ(assertion_id(state), 410) << describe(state);
      // The error, with the VM state it carries, exists only for a failed run, so this must hold
      // before the state is read below.
      ASSERT_FALSE(state.has_value());
      // The length was written before the check.
      EXPECT_EQ(peek(*state.error().vm_state, list), BFieldElement(c.length + 1));
    } else {
      ASSERT_TRUE(state.has_value()) << describe(state);
      // The top word of the element must lie at the first address of the slot. For the passing
      // digest case that is 1 + 5 · 858993458 = 4294967291 words after the list pointer.
      EXPECT_EQ(peek(*state, list + BFieldElement(1 + c.length * c.type.stack_size())),
                element.back());
    }
  }
}

}  // namespace
}  // namespace oasm_lib::list
