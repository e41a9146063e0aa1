/*
 * Checks the list search at two levels: the exact code generated, and its result when run in the
 * VM on lists written to memory. Because each code generation reserves a static block for the
 * needle, the listings depend on what the library allocated before, and the tests probe this by
 * asking for one more word afterwards. The runs cover several element sizes and compare the
 * returned flag with a search on the host, including needles that differ from an element in a
 * single word.
 */
#include "oasm_lib/list/contains.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "lumera/panic.h"
#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::list {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using data_type::DataType;
using testing::HasSubstr;
using testing::ThrowsMessage;

// The needle block starts at p − 1 − 0 − 5, which is −6. It is written upward from there but read
// back from its last word, −6 + 4 = −2, because `read_mem` walks downward. Of the ten words then
// on the stack, five `eq` make five flags, and four `mul` join them into one.
TEST(Contains, ListingOfDigestsInAnEmptyLibrary) {
  library::Library library;
  EXPECT_EQ(
      Contains(DataType::Digest()).code(library),
      assembly::parse(
          "oasmlib_list_contains___digest: push -6 write_mem 5 pop 1 push 0 "
          "hint match_found: bool = stack[0] pick 1 dup 0 read_mem 1 addi 1 pick 1 push 5 mul "
          "add call oasmlib_list_contains___digest_loop pop 2 return "
          "oasmlib_list_contains___digest_loop: dup 1 dup 1 eq dup 3 add skiz return "
          "read_mem 5 place 5 push -2 read_mem 5 pop 1 "
          "swap 6 eq swap 6 eq swap 6 eq swap 6 eq swap 2 eq mul mul mul mul "
          "swap 3 pop 1 recurse"));
  // The block −6 … −2 is taken: the next block ends at −7.
  EXPECT_EQ(library.kmalloc(1).address, BFieldElement(kP - 7));
}

// With one word per element the multiplication by the size disappears, and the block's first and
// last word coincide, so both pushes are −2.
TEST(Contains, ListingOfOneWordElements) {
  library::Library library;
  EXPECT_EQ(
      Contains(DataType::U32()).code(library),
      assembly::parse("oasmlib_list_contains___u32: push -2 write_mem 1 pop 1 push 0 "
                      "hint match_found: bool = stack[0] pick 1 dup 0 read_mem 1 addi 1 pick 1 "
                      "add call oasmlib_list_contains___u32_loop pop 2 return "
                      "oasmlib_list_contains___u32_loop: dup 1 dup 1 eq dup 3 add skiz return "
                      "read_mem 1 place 1 push -2 read_mem 1 pop 1 eq swap 3 pop 1 recurse"));
}

TEST(Contains, NeedleBlocksFollowTheLibrarysStaticAllocations) {
  library::Library library;
  EXPECT_EQ(library.import(Contains(DataType::U32())), "oasmlib_list_contains___u32");
  EXPECT_EQ(library.import(Contains(DataType::Digest())), "oasmlib_list_contains___digest");
  // Imported again: no new block, no new body.
  EXPECT_EQ(library.import(Contains(DataType::Digest())), "oasmlib_list_contains___digest");
  // One word for the u32 needle and five for the digest needle make six, so the next block is at p
  // − 1 − 6 − 1 = p − 8. A block reserved by the repeated import would push this lower.
  EXPECT_EQ(library.kmalloc(1).address, BFieldElement(kP - 8));

  const auto bodies = library.all_external_dependencies();
  ASSERT_EQ(bodies.size(), 2u);
  // The digest block is −7 … −3: written from −7, read back from −3.
  const auto& digest_body = bodies[0];
  // Bodies are ordered by label, so index 0 holds the digest version. Whole instructions are
  // compared, which means `push -7` cannot match part of another number.
  const auto contains = [&](std::string_view text) {
    const LabelledInstruction item = assembly::parse(text).at(0);
    return std::find(digest_body.begin(), digest_body.end(), item) != digest_body.end();
  };
  EXPECT_TRUE(contains("push -7"));
  EXPECT_TRUE(contains("push -3"));
  // −6 is where the block would start in an empty library. Here the u32 needle already occupies −2
  // and shifts it by one.
  EXPECT_FALSE(contains("push -6"));
}

TEST(Contains, ElementTypesItRefuses) {
  EXPECT_THAT([] { (void)Contains(DataType::List(DataType::U32())); },
              ThrowsMessage<lumera::Panic>(HasSubstr("element should have static length")));
  EXPECT_THAT([] { (void)Contains(DataType::Tuple({})); },
              ThrowsMessage<lumera::Panic>(HasSubstr("element must not be zero-sized")));
  // Fifteen words cannot be compared on the stack; the block is reserved first.
  library::Library library;
  const Contains wide(DataType::Tuple(std::vector<DataType>(3, DataType::Digest())));
  EXPECT_THAT([&] { (void)wide.code(library); },
              ThrowsMessage<lumera::Panic>(
                  HasSubstr("assertion failed: stack_size + 1 < NUM_OP_STACK_REGISTERS")));
  // The fifteen words at −16 … −2 stay reserved although generation failed: p − 1 − 15 − 1 = p −
  // 17.
  EXPECT_EQ(library.kmalloc(1).address, BFieldElement(kP - 17));
  // Fourteen words still can.
  const Contains widest(
      DataType::Tuple({DataType::Digest(), DataType::Digest(), DataType::U128()}));
  // One flag comes out, while a list pointer and fourteen needle words go in: 1 − 15 = −14.
  EXPECT_EQ(widest.stack_diff(), -14);
  EXPECT_TRUE(widest.sign_offs().empty());
}

TEST(Contains, FindsTheNeedleAgainstAHostSearch) {
  struct Case {
    std::string name;
    uint64_t length;
    // The needle: element `index` of the list, with `changed_word` (if any) altered.
    std::optional<uint64_t> index;
    std::optional<uint64_t> changed_word;
  };
  const Case kCases[] = {
      {"empty list", 0, std::nullopt, std::nullopt},
      {"only element", 1, 0, std::nullopt},
      {"first", 5, 0, std::nullopt},
      {"last", 5, 4, std::nullopt},
      {"middle", 5, 2, std::nullopt},
      {"absent", 5, std::nullopt, std::nullopt},
      {"first with its top word changed", 5, 0, 0},
      {"last with its deepest word changed", 5, 4, 100},  // clamped to the deepest word
      {"middle with a middle word changed", 5, 2, 2},
  };
  // The sizes range from a single word to fourteen, the widest that can be compared.
  const std::vector<DataType> types = {
      DataType::U32(), DataType::U64(), DataType::Digest(),
      DataType::Tuple({DataType::Digest(), DataType::U64()}),
      DataType::Tuple({DataType::Digest(), DataType::Digest(), DataType::U128()})};
  const BFieldElement list(4 * memory::MEMORY_PAGE_WORDS);
  for (const DataType& type : types) {
    const Contains contains(type);
    SCOPED_TRACE(contains.entrypoint());
    const uint64_t s = type.stack_size();
    // Linked once per type and reused for each case; memory and stack are set up anew for every
    // run.
    const std::vector<LabelledInstruction> program = contains.link_for_isolated_run();
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      std::vector<Words> elements;
      for (uint64_t i = 0; i < c.length; ++i) elements.push_back(element_words(s, i));
      // An absent needle takes the words of the element that would follow the list, so it has the
      // right shape without being stored.
      Words needle = c.index.has_value() ? elements[*c.index] : element_words(s, c.length);
      if (c.changed_word.has_value()) {
        // Stack order: the top word is last.
        const uint64_t word = std::min<uint64_t>(*c.changed_word, s - 1);
        // Word 0 is the top of the stack and therefore the last entry of the vector. For s = 5,
        // word 2 is entry 2, and 100 is clamped to 4, which is entry 0, the deepest.
        BFieldElement& w = needle[s - 1 - word];
        w = w + BFieldElement(1);
      }
      const bool expected = std::find(elements.begin(), elements.end(), needle) != elements.end();
      // Guards the test data: it fails if an altered or absent needle happened to equal some other
      // element, which would make the case meaningless.
      EXPECT_EQ(expected, c.index.has_value() && !c.changed_word.has_value());

      RunSetup setup;
      write_list(setup.ram, list, elements);
      setup.stack = {list};
      // The list pointer lies below the needle, as in the snippet's signature.
      setup.stack.insert(setup.stack.end(), needle.begin(), needle.end());
      auto state = run(program, std::move(setup));
      ASSERT_TRUE(state.has_value()) << describe(state);
      EXPECT_EQ(outputs(*state), Words{BFieldElement(expected ? 1 : 0)});
      // The list is untouched.
      EXPECT_EQ(read_list(*state, list, c.length, s), elements);
      // `read_list` is told the length by the test, so the length word in memory needs its own
      // check.
      EXPECT_EQ(peek(*state, list), BFieldElement(c.length));
    }
  }
}

// The result is the product of five word comparisons, so a comparison that skipped a word would
// still report a match. Each word is altered in turn, for both elements of the list.
TEST(Contains, EveryWordOfADigestCounts) {
  const Contains contains(DataType::Digest());
  const std::vector<LabelledInstruction> program = contains.link_for_isolated_run();
  const BFieldElement list(memory::MEMORY_PAGE_WORDS);
  const std::vector<Words> elements = {element_words(5, 0), element_words(5, 1)};
  for (uint64_t word = 0; word < 5; ++word) {
    for (uint64_t index = 0; index < elements.size(); ++index) {
      SCOPED_TRACE(testing::Message() << "index=" << index << " word=" << word);
      Words needle = elements[index];
      // Adding p − 1 in the field subtracts 1, so the difference goes the opposite way from the
      // altered needles in the test above.
      needle[word] = needle[word] + BFieldElement(kP - 1);  // one less
      RunSetup setup;
      write_list(setup.ram, list, elements);
      setup.stack = {list};
      setup.stack.insert(setup.stack.end(), needle.begin(), needle.end());
      auto state = run(program, std::move(setup));
      ASSERT_TRUE(state.has_value()) << describe(state);
      EXPECT_EQ(outputs(*state), Words{BFieldElement::zero()});
    }
  }
}

}  // namespace
}  // namespace oasm_lib::list
