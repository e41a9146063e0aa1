/*
 * Runs whole phrases through normalize and entropy_from_phrase, then checks that Wiped clears what
 * it takes over or drops. The phrase tests compare entropy or the exact error text. The Wiped
 * tests deliberately read objects after they were moved from or destroyed, since the cleared bytes
 * are what they verify.
 */
#include "veltor_native/bip39/mnemonic.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <string>
#include <vector>

namespace veltor_native::bip39 {
namespace {

// Gives n + 1 words: n copies, then `last`, which usually carries the checksum.
std::string repeat(const std::string& word, int n, const std::string& last) {
  std::string phrase;
  for (int i = 0; i < n; ++i) phrase += word + " ";
  return phrase + last;
}

tl::expected<std::vector<uint8_t>, std::string> entropy(std::string_view phrase) {
  const Wiped<std::string> normalized = normalize(phrase);
  auto e = entropy_from_phrase(*normalized);
  if (!e) return tl::unexpected(e.error());
  // One star opens the expected, the other the Wiped; the bytes are copied out so that they can be
  // compared after the wipe.
  return **e;
}

TEST(Mnemonic, TheStandardPhrasesGiveTheirEntropy) {
  struct Case {
    std::string phrase;
    std::vector<uint8_t> entropy;
  };
  // "abandon" is the first list word and "zoo" the last, so their bits are all zeros or all ones.
  // In an 18-word phrase the first 17 words give 187 bits, and the last adds 5 entropy bits and 6
  // checksum bits.
  const Case kCases[] = {
      {repeat("abandon", 17, "agent"), std::vector<uint8_t>(24, 0x00)},
      {repeat("zoo", 17, "when"), std::vector<uint8_t>(24, 0xff)},
      {"legal winner thank year wave sausage worth useful legal winner thank year wave sausage "
       "worth useful legal will",
       std::vector<uint8_t>(24, 0x7f)},
      {"letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount "
       "doctor acoustic avoid letter always",
       std::vector<uint8_t>(24, 0x80)},
      {repeat("abandon", 11, "about"), std::vector<uint8_t>(16, 0x00)},
      {repeat("zoo", 23, "vote"), std::vector<uint8_t>(32, 0xff)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(entropy(c.phrase), c.entropy);
  }
}

TEST(Mnemonic, NormalisationSplitsAtUnicodeWhiteSpaceAndAppliesNfkd) {
  struct Case {
    std::string_view phrase, normalized;
  };
  // Besides ASCII blanks, the no-break, ideographic, line separator and next-line characters split
  // words. The accented letter shows the decomposed form: one code point becomes two.
  const Case kCases[] = {
      {"  a \t b\n\nc  ", "a b c"},
      {"a\u00a0b\u3000c\u2028d\u0085e", "a b c d e"},
      {"\uff41\uff42\uff41\uff4e\uff44\uff4f\uff4e", "abandon"},  // full-width letters
      {"caf\u00e9", "cafe\u0301"},
      {"", ""},
      {" \t ", ""},
      {"a\u200bb", "a\u200bb"},  // zero-width space is no white space
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(*normalize(c.phrase), c.normalized);
  }
}

TEST(Mnemonic, BadPhrases) {
  const auto err = [](const std::string& s) { return tl::unexpected(s); };
  struct Case {
    std::string phrase;
    tl::expected<std::vector<uint8_t>, std::string> result;
  };
  // "Agent" fails because normalisation keeps case, while the full-width letter in the last row
  // passes because NFKD maps it to "a". Eighteen times "abandon" has valid words and a valid
  // count, so only the checksum can reject it.
  const Case kCases[] = {
      {"", err("invalid word in phrase")},
      {repeat("abandon", 16, "abandon"), err("invalid number of words in phrase: 17")},
      {repeat("abandon", 29, "abandon"), err("invalid number of words in phrase: 30")},
      {repeat("abandon", 17, "Agent"), err("invalid word in phrase")},
      {repeat("abandon", 17, "abandon"), err("invalid checksum")},
      // The word check comes before the count.
      {repeat("abandon", 3, "nope"), err("invalid word in phrase")},
      {repeat("\uff41bandon", 17, "agent"), std::vector<uint8_t>(24, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(entropy(c.phrase), c.result);
  }
}

TEST(Wiped, MovesLeaveNoCopyBehind) {
  // 100 characters are too long for in-object storage, so the text lies on the heap and the
  // pointer comparison below is meaningful.
  Wiped<std::string> a(std::string(100, 's'));
  const char* buffer = a->data();
  Wiped<std::string> b(std::move(a));
  EXPECT_EQ(b->data(), buffer);  // the heap buffer moved, not copied
  EXPECT_EQ(*b, std::string(100, 's'));
  // One string short enough to lie inside its object and one on the heap cover both kinds of
  // storage.
  Wiped<std::vector<std::string>> words(std::vector<std::string>{"short", std::string(40, 'w')});
  Wiped<std::vector<std::string>> moved(std::move(words));
  EXPECT_EQ(moved->size(), 2u);
  EXPECT_TRUE(words->empty());
}

// A plain value (a seed, a key of plain words) is wiped where it was taken from and where it
// lay when dropped.
TEST(Wiped, PlainValuesAreWipedAtTheSourceAndWhenDropped) {
  using Words = std::array<uint64_t, 5>;
  const Words kZero{};
  const Words kSecret = {1, 2, 3, 4, ~uint64_t{0}};
  Words source = kSecret;
  // Moving an array copies its words, so the source would keep the secret if Wiped did not clear
  // it.
  Wiped<Words> a(std::move(source));
  EXPECT_EQ(*a, kSecret);
  EXPECT_EQ(source, kZero);
  Wiped<Words> b(std::move(a));
  EXPECT_EQ(*b, kSecret);
  EXPECT_EQ(*a, kZero);
  // c already holds a value, so this goes through move assignment and not construction.
  Wiped<Words> c(Words{7});
  c = std::move(b);
  EXPECT_EQ(*c, kSecret);
  EXPECT_EQ(*b, kZero);

  // The object is built in storage the test owns, so its bytes can still be examined after the
  // destructor has run.
  alignas(Wiped<Words>) std::array<unsigned char, sizeof(Wiped<Words>)> storage{};
  auto* held = new (storage.data()) Wiped<Words>(Words(kSecret));
  held->~Wiped<Words>();
  EXPECT_EQ(storage, decltype(storage){});
  // A short string lives inside the object it was moved out of: that is wiped too.
  std::string short_text = "sixteen chars!!";
  // An independent copy is needed because the original is cleared by the move below.
  const std::string copy = short_text;
  const Wiped<std::string> text(std::move(short_text));
  EXPECT_EQ(*text, copy);
  // The view uses the old length, since the moved-from string no longer reports it.
  EXPECT_EQ(std::string_view(short_text.data(), copy.size()), std::string(copy.size(), '\0'));
}

}  // namespace
}  // namespace veltor_native::bip39
