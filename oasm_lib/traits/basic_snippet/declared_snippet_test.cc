/*
 * Tests a declared snippet through a small type whose body depends on a constructor flag. Label
 * and signature are the same for both settings, so a difference in fingerprint can come from the
 * body alone.
 */
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"

namespace oasm_lib::traits::basic_snippet {
namespace {

using library::Library;
using testing::ElementsAre;

// x → x·x or x·x·x, by the same declaration.
class Power final : public DeclaredSnippet {
 public:
  // The base is built before cube_ is set. This works because sign_offs() generates the code when
  // it is called, on the finished object.
  Power(bool cube, std::optional<std::string_view> reviewer)
      : DeclaredSnippet({.entrypoint = "power",
                         .inputs = {{DataType::Bfe(), "x"}},
                         .outputs = {{DataType::Bfe(), "x^n"}},
                         .reviewer = reviewer}),
        cube_(cube) {}
  std::vector<LabelledInstruction> code(Library&) const override {
    // Two dups give x, x, x; the first mul leaves x, x·x and the second x·x·x.
    if (cube_) return assembly::code("{}: dup 0 dup 0 mul mul return", entrypoint());
    return assembly::code("{}: dup 0 mul return", entrypoint());
  }

 private:
  bool cube_;
};

TEST(DeclaredSnippet, StatesItsDeclaration) {
  const Power square(false, std::nullopt);
  EXPECT_EQ(square.entrypoint(), "power");
  ASSERT_EQ(square.inputs().size(), 1u);
  EXPECT_EQ(square.inputs()[0].second, "x");
  ASSERT_EQ(square.outputs().size(), 1u);
  EXPECT_EQ(square.outputs()[0].second, "x^n");
  // One bfe in and one bfe out: 1 − 1 = 0.
  EXPECT_EQ(square.stack_diff(), 0);
  Library library;
  EXPECT_EQ(assembly::render(square.annotated_code(library)),
            "power: hint x: bfe = stack[0] dup 0 mul return");
  EXPECT_TRUE(square.sign_offs().empty());
}

// The sign-off fingerprints the code of the snippet it is asked of, copies included.
TEST(DeclaredSnippet, SignOffFingerprintsTheDerivedCode) {
  const Power square(false, kArithmeticReviewer);
  const Power cube(true, kArithmeticReviewer);
  EXPECT_THAT(square.sign_offs(),
              ElementsAre(std::pair(std::string(kArithmeticReviewer), code_fingerprint(square))));
  EXPECT_THAT(cube.sign_offs(),
              ElementsAre(std::pair(std::string(kArithmeticReviewer), code_fingerprint(cube))));
  EXPECT_NE(code_fingerprint(square), code_fingerprint(cube));
  // The copy carries both the declaration and cube_, so it generates the same code and signs the
  // same value.
  const Power copy = cube;
  EXPECT_EQ(copy.sign_offs(), cube.sign_offs());
}

}  // namespace
}  // namespace oasm_lib::traits::basic_snippet
