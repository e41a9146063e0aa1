// New and Length.
#include "oasm_lib/list/new.h"

#include <gtest/gtest.h>

#include "oasm_lib/list/length.h"
#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::list {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)

// Names the bodies held by a library, in the order it returns them, by rendering the label that
// starts each one.
std::vector<std::string> stored_labels(const library::Library& library) {
  std::vector<std::string> labels;
  for (const auto& body : library.all_external_dependencies()) {
    labels.push_back(assembly::render(body.front()));
  }
  return labels;
}

TEST(New, ListingAndItsDependency) {
  library::Library library;
  EXPECT_EQ(New().code(library),
            assembly::parse("oasmlib_list_new: call oasmlib_memory_dyn_malloc push 0 pick 1 "
                            "write_mem 1 addi -1 return"));
  // Generating the code imports DynMalloc but does not store New itself, so one label is expected
  // here and two after import().
  EXPECT_EQ(stored_labels(library), std::vector<std::string>{"oasmlib_memory_dyn_malloc:"});

  library::Library fresh;
  EXPECT_EQ(fresh.import(New()), "oasmlib_list_new");
  EXPECT_EQ(stored_labels(fresh),
            (std::vector<std::string>{"oasmlib_list_new:", "oasmlib_memory_dyn_malloc:"}));
  EXPECT_EQ(New().stack_diff(), 1);
  EXPECT_TRUE(New().sign_offs().empty());
}

TEST(Length, ListingAndSignOff) {
  library::Library library;
  EXPECT_EQ(Length().code(library),
            assembly::parse("oasmlib_list_length: read_mem 1 pop 1 return"));
  // One pointer goes in and one word comes out, so the stack height is unchanged.
  EXPECT_EQ(Length().stack_diff(), 0);
  EXPECT_EQ(Length().sign_offs().size(), 1u);
}

TEST(New, EachListOwnsAFreshPageWhoseLengthIsZero) {
  library::Library library;
  const std::string new_list = library.import(New());
  const std::string length = library.import(Length());
  // [a0, a1, len(a0), len(a1)]
  const auto program = link("call " + new_list + " call " + new_list + " dup 1 call " + length +
                                " dup 1 call " + length + " halt",
                            library);
  // Both `dup 1` reach a different list: on [a0, a1] the first copies a0, and once len(a0) lies on
  // top the second copies a1.
  RunSetup setup;
  // Stale words where the lists go: New must overwrite the length word.
  setup.ram[BFieldElement(memory::MEMORY_PAGE_WORDS)] = BFieldElement(7);
  setup.ram[BFieldElement(2 * memory::MEMORY_PAGE_WORDS)] = BFieldElement(9);
  auto state = run(program, std::move(setup));
  ASSERT_TRUE(state.has_value()) << describe(state);
  // The two lists start at pages 1 and 2, and both lengths read 0 although 7 and 9 were there
  // before.
  EXPECT_EQ(outputs(*state), (Words{BFieldElement(memory::MEMORY_PAGE_WORDS),
                                    BFieldElement(2 * memory::MEMORY_PAGE_WORDS),
                                    BFieldElement::zero(), BFieldElement::zero()}));
  // With pages 1 and 2 handed out, the counter stands at 3.
  EXPECT_EQ(peek(*state, memory::DYNAMIC_PAGE_COUNTER_ADDRESS), BFieldElement(3));
}

TEST(Length, ReadsTheLengthWordUnchecked) {
  const BFieldElement list(5 * memory::MEMORY_PAGE_WORDS);
  // kP − 1 is the largest field element and far above the u32 range. It comes back unchanged
  // because Length does no range check; in Get that is left to `lt`.
  for (const uint64_t length : {uint64_t{0}, uint64_t{3}, kP - 1}) {
    SCOPED_TRACE(testing::Message() << "length=" << length);
    RunSetup setup;
    setup.stack = {list};
    setup.ram[list] = BFieldElement(length);
    auto state = run(Length().link_for_isolated_run(), std::move(setup));
    ASSERT_TRUE(state.has_value()) << describe(state);
    EXPECT_EQ(outputs(*state), Words{BFieldElement(length)});
  }
}

}  // namespace
}  // namespace oasm_lib::list
