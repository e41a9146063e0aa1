// Listings of the two absorbers. Their runs are checked through the hashers
// (algebraic_hasher/hash_test.cc) and, without a sponge_init, here.
#include "oasm_lib/hashing/absorb_multiple.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "oasm_lib/hashing/absorb_multiple_static_size.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"

namespace oasm_lib::hashing {
namespace {

using namespace traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)

// The placeholder {0} puts the entry name into the entry label, the three subroutine labels and
// the calls to them. The subroutines recurse until their `skiz return` is taken, so the listing
// does not depend on len.
TEST(AbsorbMultiple, Listing) {
  library::Library library;
  EXPECT_EQ(AbsorbMultiple().code(library),
            assembly::parse(fmt::format(
                "{0}: push 10 dup 1 div_mod place 2 pop 1 dup 1 push -1 mul dup 3 add add push 0 "
                "push 0 push 0 push 0 pick 6 call {0}_absorb_all_full_chunks pop 5 addi -1 dup 1 "
                "push -1 mul addi 9 call {0}_pad_varnum_zeros pop 1 push 1 swap 2 dup 1 add "
                "call {0}_read_remainder pop 2 sponge_absorb return "
                "{0}_absorb_all_full_chunks: dup 5 dup 1 eq skiz return sponge_absorb_mem recurse "
                "{0}_pad_varnum_zeros: dup 0 push 0 eq skiz return push 0 place 3 addi -1 recurse "
                "{0}_read_remainder: dup 1 dup 1 eq skiz return read_mem 1 pick 1 place 2 recurse",
                "oasmlib_hashing_absorb_multiple")));
  // Must follow the code() call above, which received this library and would have registered its
  // imports in it.
  EXPECT_TRUE(library.all_external_dependencies().empty());
  // Two words, the pointer and the length, are consumed and nothing is left.
  EXPECT_EQ(AbsorbMultiple().stack_diff(), -2);
  EXPECT_EQ(AbsorbMultiple().sign_offs().size(), 1u);
}

// The sizes cover no words at all, a single word that needs no pointer offset, a middling
// remainder, an exact multiple of ten that still gets a padding chunk, and 49 = 4 · 10 + 9, where
// the padding is the 1 alone.
TEST(AbsorbMultipleStaticSize, Listings) {
  struct Case {
    uint64_t size;
    std::string body;  // after the entry label
  };
  // Four zeros placed beneath the pointer; `swap 4 pop 4` removes them again, even when no full
  // chunk is absorbed.
  const std::string scratch = "push 0 push 0 push 0 push 0 swap 4 ";
  const Case kCases[] = {
      {0, scratch + "swap 4 pop 4 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 "
                    "push 0 push 1 dup 10 pop 1 sponge_absorb push 0 add return"},
      {1, scratch + "swap 4 pop 4 push 0 push 0 push 0 push 0 push 0 push 0 push 0 push 0 "
                    "push 1 dup 9 read_mem 1 pop 1 sponge_absorb push 1 add return"},
      {4, scratch + "swap 4 pop 4 push 0 push 0 push 0 push 0 push 0 push 1 dup 6 push 3 add "
                    "read_mem 4 pop 1 sponge_absorb push 4 add return"},
      {10, scratch + "sponge_absorb_mem swap 4 pop 4 push 0 push 0 push 0 push 0 push 0 push 0 "
                     "push 0 push 0 push 0 push 1 dup 10 pop 1 sponge_absorb push 0 add return"},
      {49, scratch + "sponge_absorb_mem sponge_absorb_mem sponge_absorb_mem sponge_absorb_mem "
                     "swap 4 pop 4 push 1 dup 1 push 8 add read_mem 5 read_mem 4 pop 1 "
                     "sponge_absorb push 9 add return"},
  };
  for (const Case& c : kCases) {
    const AbsorbMultipleStaticSize absorb(c.size);
    SCOPED_TRACE(absorb.entrypoint());
    EXPECT_EQ(absorb.entrypoint(),
              "oasmlib_hashing_absorb_multiple_static_size_" + std::to_string(c.size));
    library::Library library;
    EXPECT_EQ(absorb.code(library), assembly::parse(absorb.entrypoint() + ": " + c.body));
    EXPECT_TRUE(library.all_external_dependencies().empty());
    // One pointer comes in and one goes out.
    EXPECT_EQ(absorb.stack_diff(), 0);
    EXPECT_TRUE(absorb.sign_offs().empty());
  }
}

// Three words make no full chunk, so both snippets skip `sponge_absorb_mem` and meet the missing
// sponge at the final `sponge_absorb`.
TEST(AbsorbMultiple, BothNeedAnInitialisedSponge) {
  const BFieldElement sequence(100);
  RunSetup varlen;
  // The length is on top. With len = 3 the end of the full chunks is 100 + 3 − 3 = 100, equal to
  // the start, so the chunk loop returns at once.
  varlen.stack = {sequence, BFieldElement(3)};
  auto state = run(AbsorbMultiple().link_for_isolated_run(), std::move(varlen));
  ASSERT_FALSE(state.has_value());
  EXPECT_TRUE(state.error().source.holds<InstructionError::SpongeNotInitialized>());

  RunSetup fixed;
  fixed.stack = {sequence};
  state = run(AbsorbMultipleStaticSize(3).link_for_isolated_run(), std::move(fixed));
  ASSERT_FALSE(state.has_value());
  EXPECT_TRUE(state.error().source.holds<InstructionError::SpongeNotInitialized>());
}

}  // namespace
}  // namespace oasm_lib::hashing
