/*
 * Checks the derived parts of a snippet against literal listings, ranges and digests. TextSnippet
 * supplies label, body, signature and dependencies as plain data, so each test can state the exact
 * text it expects after hints and linking. Listings are compared in rendered form, which makes
 * spacing in the templates irrelevant. The digest tests compare whole programs, so they also cover
 * how call, halt and body are put together.
 */
#include "oasm_lib/traits/basic_snippet/basic_snippet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumera/panic.h"
#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/library/library.h"

namespace oasm_lib::traits::basic_snippet {
namespace {

using library::Library;
using testing::ElementsAre;
using testing::ThrowsMessage;

// A snippet made of texts: its label, its body and the snippets it imports first.
class TextSnippet : public BasicSnippet {
 public:
  TextSnippet(std::string label, std::string body, StackSignature inputs = {},
              StackSignature outputs = {}, std::vector<TextSnippet> deps = {})
      : label_(std::move(label)),
        body_(std::move(body)),
        inputs_(std::move(inputs)),
        outputs_(std::move(outputs)),
        deps_(std::move(deps)) {}

  StackSignature inputs() const override { return inputs_; }
  StackSignature outputs() const override { return outputs_; }
  std::string entrypoint() const override { return label_; }
  // Imports in the order given and drops the returned labels, since the body text already names
  // the labels it calls. Nothing ties the body to label_, which lets a test supply a body that
  // starts with something else.
  std::vector<LabelledInstruction> code(Library& library) const override {
    for (const TextSnippet& dep : deps_) (void)library.import(dep);
    return assembly::parse(body_);
  }

 private:
  std::string label_, body_;
  StackSignature inputs_, outputs_;
  // A std::vector member may have a still incomplete element type, which lets a snippet hold
  // snippets of its own type by value.
  std::vector<TextSnippet> deps_;
};

// The library merely receives the imports and is dropped afterwards, so the text shows the
// snippet's own body without its dependencies.
std::string annotated(const BasicSnippet& snippet) {
  Library library;
  return assembly::render(snippet.annotated_code(library));
}

TEST(GenerateHintsForInputValues, NamesTypesAndPositions) {
  struct Case {
    std::string name;
    StackSignature inputs;
    std::vector<std::string> hints;
  };
  // Inputs are listed deepest first and hints top first, so the two lists run in opposite
  // directions. In the first case lhs is on top and takes words 0 to 3, which puts rhs at 4 to 7.
  // In the zero-size case the empty tuple is skipped: top covers 0..3 and deep continues at 3..4.
  const Case kCases[] = {
      {"u128 pair, top first",
       {{DataType::U128(), "rhs"}, {DataType::U128(), "lhs"}},
       {"hint lhs: u128 = stack[0..4]", "hint rhs: u128 = stack[4..8]"}},
      {"pointer name",
       {{DataType::List(DataType::U64()), "*list"}},
       {"hint _list: list_Lu64R = stack[0..1]"}},
      {"spaces and symbols",
       {{DataType::U32(), "merkle tree node index"},
        {DataType::Bool(), "lhs < rhs"},
        {DataType::Bfe(), "a^b(c)"}},
       {"hint a_b_c_: bfe = stack[0..1]", "hint lhs___rhs: bool = stack[1..2]",
        "hint merkle_tree_node_index: u32 = stack[2..3]"}},
      {"ASCII capitals lowered",
       {{DataType::Digest(), "SomeName"}},
       {"hint somename: digest = stack[0..5]"}},
      // ö and ß are letters, ² a number: kept; the em dash (three bytes) becomes one "_".
      {"non-ASCII",
       {{DataType::U64(), "Größe²\xE2\x80\x94x"}},
       {"hint größe²_x: u64 = stack[0..2]"}},
      {"zero-size values get no hint and take no place",
       {{DataType::U32(), "deep"}, {DataType::Tuple({}), "nothing"}, {DataType::Xfe(), "top"}},
       {"hint top: xfe = stack[0..3]", "hint deep: u32 = stack[3..4]"}},
      {"no inputs", {}, {}},
  };
  for (const Case& c : kCases) {
    // Names the row in a failure message, as all rows share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(generate_hints_for_input_values(c.inputs), c.hints);
  }
}

TEST(BasicSnippet, AnnotatedCodeAddsHintsAfterTheEntryLabel) {
  const StackSignature inputs = {{DataType::U64(), "a"}, {DataType::Bool(), "b"}};
  struct Case {
    std::string name, body, annotated;
    StackSignature inputs;
  };
  // Rendering shortens a one-word range, so stack[0..1] from the hint text appears as stack[0].
  // The last three rows do have inputs but come back unchanged, because their bodies do not begin
  // with the label "entry".
  const Case kCases[] = {
      {"header", "entry: push 1 return",
       "entry: hint b: bool = stack[0] hint a: u64 = stack[1..3] push 1 return", inputs},
      {"non-ASCII letters stay",
       "entry: return",
       "entry: hint größe: u64 = stack[0..2] return",
       {{DataType::U64(), "Größe"}}},
      {"label only", "entry:", "entry: hint b: bool = stack[0] hint a: u64 = stack[1..3]", inputs},
      {"no inputs", "entry: push 1 return", "entry: push 1 return", {}},
      {"only zero-size inputs", "entry: return", "entry: return", {{DataType::Tuple({}), "unit"}}},
      {"starts with an instruction", "push 1 entry: return", "push 1 entry: return", inputs},
      {"starts with another label", "other: return", "other: return", inputs},
      {"empty body", "", "", inputs},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(annotated(TextSnippet("entry", c.body, c.inputs)), c.annotated);
  }
}

TEST(BasicSnippet, AnnotatedCodeOfAnUnparsableHintStops) {
  // A hint variable name must not begin with a digit.
  const TextSnippet snippet("entry", "entry: return", {{DataType::U32(), "1st"}});
  // The hint text is built without complaint; the panic comes when annotated_code parses it
  // together with the body.
  EXPECT_THAT([&] { (void)annotated(snippet); },
              ThrowsMessage<lumera::Panic>("called `Result::unwrap()` on an `Err` value"));
}

TEST(BasicSnippet, IsolatedRunProgramCallsHaltsAndLinksDependenciesInLabelOrder) {
  const TextSnippet dep_b("lib_b", "lib_b: push 2 return", {{DataType::U32(), "x"}});
  const TextSnippet dep_a("lib_a", "lib_a: push 1 return");
  // Passes lib_b before lib_a, the reverse of label order, so that a listing in import order would
  // fail the test.
  const TextSnippet snippet("main_entry", "main_entry: call lib_b call lib_a return",
                            {{DataType::Bfe(), "v"}}, {}, {dep_b, dep_a});
  // The dependency lib_b carries a hint for its own input, which shows that imported bodies are
  // annotated as well as the entry's.
  EXPECT_EQ(assembly::render(snippet.link_for_isolated_run()),
            "call main_entry halt main_entry: hint v: bfe = stack[0] call lib_b call lib_a "
            "return lib_a: push 1 return lib_b: hint x: u32 = stack[0] push 2 return");
  // Without dependencies the program ends with the body.
  EXPECT_EQ(assembly::render(TextSnippet("e", "e: return").link_for_isolated_run()),
            "call e halt e: return");
}

TEST(BasicSnippet, InitStackHoldsTheProgramDigestAndElevenZeros) {
  // "call e halt e: return" assembles to the words 49, 3 (the address of e), 0, 16.
  const TextSnippet snippet("e", "e: return");
  const std::vector<BFieldElement> words = {BFieldElement(49), BFieldElement(3), BFieldElement(0),
                                            BFieldElement(16)};
  // Hashes the hand-written words rather than a linked program, so the expected digest does not
  // depend on the code under test.
  const auto digest = lumera::tip5::Tip5::hash_varlen(words);
  const std::vector<BFieldElement> stack = snippet.init_stack_for_isolated_run();
  ASSERT_EQ(stack.size(), 16u);
  // The digest lies reversed: stack[0] is digest word 4 and stack[4] is digest word 0.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(stack[i], digest.values[4 - i]) << "word " << i;
  for (size_t i = 5; i < 16; ++i) EXPECT_EQ(stack[i], BFieldElement::zero()) << "word " << i;
  // Another program, another digest.
  EXPECT_NE(TextSnippet("e", "e: pop 1 return").init_stack_for_isolated_run(), stack);
}

TEST(BasicSnippet, PushEncodableAppendsTheEncodingReversed) {
  lumera::tip5::Digest digest;
  for (size_t i = 0; i < 5; ++i) digest.values[i] = BFieldElement(10 + i);
  // The word already present must stay below the digest, which shows that the function appends and
  // does not replace.
  std::vector<BFieldElement> stack = {BFieldElement(7)};
  push_encodable(stack, digest);
  EXPECT_THAT(stack, ElementsAre(BFieldElement(7), BFieldElement(14), BFieldElement(13),
                                 BFieldElement(12), BFieldElement(11), BFieldElement(10)));
  // A u64 encodes low limb first, so it lands as a stack value: high limb deeper.
  std::vector<BFieldElement> u64_stack;
  // 2^32 + 5 has high limb 1 and low limb 5, so it encodes as 5, 1 and is pushed as 1, 5.
  push_encodable(u64_stack, (uint64_t{1} << 32) + 5);
  EXPECT_THAT(u64_stack, ElementsAre(BFieldElement(1), BFieldElement(5)));
}

TEST(BasicSnippet, StackDiffAndSignOffs) {
  const TextSnippet lt("lt", "lt: return", {{DataType::U128(), "rhs"}, {DataType::U128(), "lhs"}},
                       {{DataType::Bool(), "lhs < rhs"}});
  // One word for the bool minus 4 + 4 for the two u128 inputs.
  EXPECT_EQ(lt.stack_diff(), -7);
  EXPECT_EQ(TextSnippet("d", "d: return", {}, {{DataType::Digest(), "d"}}).stack_diff(), 5);
  // A list counts as its one-word pointer, whatever its elements are, and the empty tuple as
  // nothing: 0 − 1 = −1.
  EXPECT_EQ(TextSnippet("n", "n: return", {{DataType::List(DataType::Digest()), "*l"}},
                        {{DataType::Tuple({}), "unit"}})
                .stack_diff(),
            -1);
  // TextSnippet does not override sign_offs, so this sees the interface's default.
  EXPECT_TRUE(lt.sign_offs().empty());
}

TEST(BasicSnippet, CodeFingerprintFollowsTheCode) {
  const TextSnippet a("e", "e: pop 1 return");
  // Index 4 holds digest word 0, as words 4 to 1 lie below it.
  EXPECT_EQ(code_fingerprint(a), a.init_stack_for_isolated_run()[4].value());
  // A separate object with the same text gives the same value: the fingerprint depends on the code
  // and not on the object.
  EXPECT_EQ(code_fingerprint(a), code_fingerprint(TextSnippet("e", "e: pop 1 return")));
  // Changing one instruction argument is enough to change the digest.
  EXPECT_NE(code_fingerprint(a), code_fingerprint(TextSnippet("e", "e: pop 2 return")));
  // Hints are no program words: they leave the fingerprint unchanged.
  EXPECT_EQ(code_fingerprint(a),
            code_fingerprint(TextSnippet("e", "e: pop 1 return", {{DataType::U32(), "x"}})));
}

}  // namespace
}  // namespace oasm_lib::traits::basic_snippet
