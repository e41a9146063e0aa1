/*
 * Pins the instruction listing of the page allocator, then runs it on the VM. The runs seed or
 * inspect the page counter in RAM and cover repeated calls, single calls from chosen counter
 * values, and the step across the page limit. Successful single calls are checked for both the
 * returned address and the counter left behind, because the next call depends on the latter.
 */
#include "oasm_lib/memory/dyn_malloc.h"

#include <gtest/gtest.h>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/memory/memory.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::memory {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using orvik_isa::instruction::OpStackError;

TEST(DynMalloc, Listing) {
  library::Library library;
  EXPECT_EQ(
      DynMalloc().code(library),
      assembly::parse("oasmlib_memory_dyn_malloc: push -1 read_mem 1 pop 1 dup 0 push 0 eq skiz "
                      "call oasmlib_memory_dyn_malloc_initialize push 2147483647 dup 1 lt "
                      "assert error_id 70 dup 0 push 1 add push -1 write_mem 1 pop 1 "
                      "push 4294967296 mul return "
                      "oasmlib_memory_dyn_malloc_initialize: pop 1 push 1 return"));
  // The initialize helper is emitted as part of the snippet, so it does not count as a dependency.
  EXPECT_TRUE(library.all_external_dependencies().empty());
  EXPECT_EQ(DynMalloc().stack_diff(), 1);
  EXPECT_TRUE(DynMalloc().sign_offs().empty());
}

TEST(DynMalloc, HandsOutConsecutivePagesFromPageOne) {
  library::Library library;
  const std::string dyn_malloc = library.import(DynMalloc());
  // No counter is seeded here, so the first call has to turn 0 into page 1; the later calls read
  // what the one before them wrote.
  const auto program =
      link("call " + dyn_malloc + " call " + dyn_malloc + " call " + dyn_malloc + " halt", library);
  auto state = run(program, {});
  ASSERT_TRUE(state.has_value()) << describe(state);
  EXPECT_EQ(outputs(*state),
            (Words{BFieldElement(uint64_t{1} << 32), BFieldElement(uint64_t{2} << 32),
                   BFieldElement(uint64_t{3} << 32)}));
  // After pages 1, 2 and 3 the counter holds the next page number, 4.
  EXPECT_EQ(peek(*state, DYNAMIC_PAGE_COUNTER_ADDRESS), BFieldElement(4));
}

TEST(DynMalloc, OneCallAgainstThePageCounter) {
  struct Case {
    uint64_t counter;
    std::optional<uint64_t> page;  // absent: the run fails
    std::optional<__int128> error_id;
  };
  const Case kCases[] = {
      {0, 1, std::nullopt},  // never written: page 1
      {1, 1, std::nullopt},
      {2, 2, std::nullopt},
      {2147483646, 2147483646, std::nullopt},  // the last page
      {2147483647, std::nullopt, 70},
      {uint64_t{1} << 32, std::nullopt, std::nullopt},  // no u32: lt refuses it
  };
  // One linked program serves all cases, because the counter comes from the RAM set up for each
  // run.
  const std::vector<LabelledInstruction> program = DynMalloc().link_for_isolated_run();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "counter=" << c.counter);
    RunSetup setup;
    setup.ram[DYNAMIC_PAGE_COUNTER_ADDRESS] = BFieldElement(c.counter);
    auto state = run(program, std::move(setup));
    if (c.page.has_value()) {
      ASSERT_TRUE(state.has_value()) << describe(state);
      // For the last page the product is 2147483646 · 2^32 = 2^63 − 2^33, which still fits in
      // uint64_t.
      EXPECT_EQ(outputs(*state), Words{BFieldElement(*c.page * MEMORY_PAGE_WORDS)});
      EXPECT_EQ(peek(*state, DYNAMIC_PAGE_COUNTER_ADDRESS), BFieldElement(*c.page + 1));
    } else if (c.error_id.has_value()) {
      EXPECT_EQ(assertion_id(state), c.error_id) << describe(state);
    } else {
      // The operand is refused before any comparison takes place, so the failure is a conversion
      // error and carries no assertion id.
      ASSERT_FALSE(state.has_value());
      EXPECT_EQ(state.error().source,
                InstructionError(OpStackError::failed_u32_conversion(BFieldElement(c.counter))));
    }
  }
}

TEST(DynMalloc, TheCallAfterTheLastPageFails) {
  library::Library library;
  const std::string dyn_malloc = library.import(DynMalloc());
  RunSetup setup;
  // The first call takes page 2147483646 and stores 2147483647; the second reads that value and
  // fails.
  setup.ram[DYNAMIC_PAGE_COUNTER_ADDRESS] = BFieldElement(DYNAMIC_PAGE_LIMIT - 1);
  auto state =
      run(link("call " + dyn_malloc + " call " + dyn_malloc + " halt", library), std::move(setup));
  EXPECT_EQ(assertion_id(state), 70) << describe(state);
  ASSERT_FALSE(state.has_value());
  // The assertion stops the run before the second call's write, so the counter stays at the limit.
  EXPECT_EQ(peek(*state.error().vm_state, DYNAMIC_PAGE_COUNTER_ADDRESS),
            BFieldElement(DYNAMIC_PAGE_LIMIT));
}

}  // namespace
}  // namespace oasm_lib::memory
