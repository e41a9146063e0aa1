/*
 * Exercises the library with fake snippets whose label, body and dependencies are chosen by each
 * test. Stored bodies are rendered to text and compared as ordered lists, which checks content,
 * number and order at once. Counters in the fakes reveal whether code was generated at all,
 * something the returned label cannot show. The allocation tests compare block addresses with
 * values worked out from the top of the field, and the panic tests also check that a failed call
 * leaves the library usable.
 */
#include "oasm_lib/library/library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::library {
namespace {

using data_type::DataType;
using testing::ElementsAre;
using testing::ThrowsMessage;
using traits::basic_snippet::StackSignature;
// The address −k is the field element kP − k, the form used for the expected addresses below.
constexpr uint64_t kP = BFieldElement::kP;

// A snippet with a fixed label whose body is "label: <body>"; it imports `deps` first and
// counts how often its code is generated.
class FakeSnippet : public BasicSnippet {
 public:
  FakeSnippet(std::string label, std::string body, int* code_calls = nullptr,
              std::vector<FakeSnippet> deps = {})
      : label_(std::move(label)),
        body_(std::move(body)),
        code_calls_(code_calls),
        deps_(std::move(deps)) {}

  // The one-word input named `x` is where `hint x: u32 = stack[0]` in the expected bodies comes
  // from. Bodies stored through `explicit_import` are kept as given and carry no such hint.
  StackSignature inputs() const override { return {{DataType::U32(), "x"}}; }
  StackSignature outputs() const override { return {{DataType::U32(), "x"}}; }
  std::string entrypoint() const override { return label_; }
  std::vector<LabelledInstruction> code(Library& library) const override {
    if (code_calls_ != nullptr) ++*code_calls_;
    std::string calls;
    // Imports into the library passed in, so dependencies land beside the caller's body. The
    // returned labels become `call` instructions ahead of the snippet's own body.
    for (const FakeSnippet& dep : deps_) calls += " call " + library.import(dep);
    return assembly::code("{}: {} {} return", label_, calls, body_);
  }

 private:
  std::string label_;
  std::string body_;
  // Not owned and may be null. Importing copies the snippet, but the copies share this pointer, so
  // the test's counter sees every generation.
  int* code_calls_;
  std::vector<FakeSnippet> deps_;
};

std::vector<std::string> rendered(const std::vector<std::vector<LabelledInstruction>>& bodies) {
  std::vector<std::string> out;
  for (const auto& body : bodies) out.push_back(assembly::render(body));
  return out;
}

TEST(Library, EmptyLibraryHasNoDependencies) {
  const Library library;
  EXPECT_TRUE(library.all_external_dependencies().empty());
}

// The label alone decides whether a body is stored already. Even the last import, whose body
// differs, generates no code and leaves the first body in place.
TEST(Library, ImportStoresTheAnnotatedBodyOnce) {
  Library library;
  int code_calls = 0;
  EXPECT_EQ(library.import(FakeSnippet("oasmlib_a", "pop 1", &code_calls)), "oasmlib_a");
  EXPECT_EQ(library.import(FakeSnippet("oasmlib_a", "pop 1", &code_calls)), "oasmlib_a");
  EXPECT_EQ(code_calls, 1);
  // A different snippet under the same label changes nothing either.
  EXPECT_EQ(library.import(FakeSnippet("oasmlib_a", "push 7", &code_calls)), "oasmlib_a");
  EXPECT_EQ(code_calls, 1);
  EXPECT_THAT(rendered(library.all_external_dependencies()),
              ElementsAre("oasmlib_a: hint x: u32 = stack[0] pop 1 return"));
}

TEST(Library, ExplicitImportKeepsTheFirstBody) {
  Library library;
  const auto first = assembly::parse("oasmlib_x: push 1 return");
  const auto second = assembly::parse("oasmlib_x: push 2 return");
  EXPECT_EQ(library.explicit_import("oasmlib_x", first), "oasmlib_x");
  EXPECT_EQ(library.explicit_import("oasmlib_x", second), "oasmlib_x");
  // A snippet import of a label stored explicitly keeps the explicit body, and vice versa.
  int code_calls = 0;
  // The counter staying at 0 shows that the explicit body is found before the snippet is asked for
  // code.
  EXPECT_EQ(library.import(FakeSnippet("oasmlib_x", "pop 1", &code_calls)), "oasmlib_x");
  EXPECT_EQ(code_calls, 0);
  (void)library.import(FakeSnippet("oasmlib_y", "pop 1"));
  EXPECT_EQ(library.explicit_import("oasmlib_y", second), "oasmlib_y");
  EXPECT_THAT(
      rendered(library.all_external_dependencies()),
      ElementsAre("oasmlib_x: push 1 return", "oasmlib_y: hint x: u32 = stack[0] pop 1 return"));
}

TEST(Library, DependenciesAreImportedIntoTheSameLibrary) {
  Library library;
  int inner_calls = 0;
  const FakeSnippet inner("oasmlib_arithmetic_u64_lt", "lt", &inner_calls);
  (void)library.import(FakeSnippet("oasmlib_arithmetic_u128_lt", "pop 1", nullptr, {inner}));
  (void)library.import(FakeSnippet("oasmlib_z", "pop 2", nullptr, {inner}));
  // Both callers depend on the inner snippet, but the second finds its label stored.
  EXPECT_EQ(inner_calls, 1);
  // "u128" sorts before "u64": the order is by characters, not by number.
  EXPECT_THAT(rendered(library.all_external_dependencies()),
              ElementsAre("oasmlib_arithmetic_u128_lt: hint x: u32 = stack[0] call "
                          "oasmlib_arithmetic_u64_lt pop 1 return",
                          "oasmlib_arithmetic_u64_lt: hint x: u32 = stack[0] lt return",
                          "oasmlib_z: hint x: u32 = stack[0] call oasmlib_arithmetic_u64_lt "
                          "pop 2 return"));
  // Asking again gives the same answer.
  EXPECT_EQ(rendered(library.all_external_dependencies()).size(), 3u);
}

// The label `oasmlib_a` is still in progress when `oasmlib_b` asks for it, and its body is not
// stored yet, so only the list of labels in progress can reveal the cycle.
TEST(Library, AnImportCycleStopsInsteadOfRecursingForever) {
  Library library;
  const FakeSnippet a_again("oasmlib_a", "pop 1");
  const FakeSnippet b("oasmlib_b", "pop 2", nullptr, {a_again});
  EXPECT_THAT([&] { (void)library.import(FakeSnippet("oasmlib_a", "pop 3", nullptr, {b})); },
              ThrowsMessage<lumera::Panic>("snippet import cycle through oasmlib_a"));
  // Nothing half-built was stored, and the library still works.
  EXPECT_TRUE(library.all_external_dependencies().empty());
  // Works only if the failed import removed `oasmlib_b` from the labels in progress. Here its
  // dependency has no dependencies of its own, so two bodies are stored.
  EXPECT_EQ(library.import(b), "oasmlib_b");
  EXPECT_EQ(library.all_external_dependencies().size(), 2u);
}

// The label with the bytes 0xC3 0xA9 tells signed from unsigned comparison: as a signed char 0xC3
// is negative and would sort before the `9` of `x9`.
TEST(Library, BodiesComeInUnsignedByteOrderOfLabels) {
  // Digits < upper case < "_" (95) < lower case < bytes from 0x80; a prefix comes first.
  const std::vector<std::string> sorted = {"oasmlib_arithmetic_u128_lt",
                                           "oasmlib_arithmetic_u32_is_u32",
                                           "oasmlib_arithmetic_u64_add",
                                           "oasmlib_arithmetic_u64_lt",
                                           "oasmlib_arithmetic_u64_lt_preserve_args",
                                           "x9",
                                           "xZ",
                                           "x_",
                                           "xa",
                                           "x\xc3\xa9"};
  std::vector<std::string> import_order = sorted;
  std::reverse(import_order.begin(), import_order.end());
  // Breaks up the plain reversal, so the result cannot come from merely keeping or reversing the
  // import order.
  std::swap(import_order[2], import_order[7]);
  for (const auto& order : {sorted, import_order}) {
    Library library;
    for (const std::string& label : order) {
      const std::vector<LabelledInstruction> body = {LabelledInstruction::label(label)};
      (void)library.explicit_import(label, body);
    }
    std::vector<std::string> expected;
    // Each body is a single label instruction, which renders as the label and a colon.
    for (const std::string& label : sorted) expected.push_back(label + ":");
    EXPECT_EQ(rendered(library.all_external_dependencies()), expected);
  }
}

// An address is p − 1 − allocated − n. The second call has 1 word allocated and asks for 2, giving
// p − 4, so its block covers −4 and −3, right below the first at −2.
TEST(Library, KmallocHandsOutBlocksDownwardFromMinusTwo) {
  Library library;
  EXPECT_EQ(library.kmalloc(1), (StaticBlock{BFieldElement(kP - 2), 1}));
  EXPECT_EQ(library.kmalloc(2), (StaticBlock{BFieldElement(kP - 4), 2}));
  EXPECT_EQ(library.kmalloc(3), (StaticBlock{BFieldElement(kP - 7), 3}));

  // The count belongs to the library object, so a new library starts again at −2.
  Library fresh;
  EXPECT_EQ(fresh.kmalloc(3).address, BFieldElement(kP - 4));  // −4..−2
  EXPECT_EQ(fresh.kmalloc(5).address, BFieldElement(kP - 9));  // −9..−5
}

TEST(Library, KmallocStops) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  Library library;
  EXPECT_THAT([&] { (void)library.kmalloc(0); },
              ThrowsMessage<lumera::Panic>("must allocate a positive number of words"));
  // Leaves exactly one word of the total of 2^32 − 1. A request for 2 would reach 2^32 and panics,
  // while a request for 1 still fits.
  const StaticBlock big = library.kmalloc(kMax - 1);
  EXPECT_EQ(big.address, BFieldElement(kP - 1 - (uint64_t{kMax} - 1)));
  EXPECT_THAT(
      [&] { (void)library.kmalloc(2); },
      ThrowsMessage<lumera::Panic>("Cannot allocate more that u32::MAX words through `kmalloc`."));
  // The failed call changed nothing: the last word below the previous block is still free.
  const StaticBlock last = library.kmalloc(1);
  // The lowest address that can be handed out: p − 1 − (2^32 − 1) = p − 2^32.
  EXPECT_EQ(last.address, BFieldElement(kP - 1 - uint64_t{kMax}));
  EXPECT_THAT(
      [&] { (void)library.kmalloc(1); },
      ThrowsMessage<lumera::Panic>("Cannot allocate more that u32::MAX words through `kmalloc`."));
  // The limit itself is allowed, also in one single call.
  EXPECT_NO_THROW((void)Library().kmalloc(kMax));
}

}  // namespace
}  // namespace oasm_lib::library
