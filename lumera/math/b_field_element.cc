/*
 * Inverts prime-field elements, turns them into text and JSON, and looks up roots of unity. Output
 * starts from value(), the canonical integer, so the stored Montgomery word does not show in it,
 * and JSON input comes back through the reducing constructor. The root table is filled at compile
 * time with the same field arithmetic and only read afterwards.
 */
#include "lumera/math/b_field_element.h"

#include <nlohmann/json.hpp>

#include "lumera/json.h"
#include "lumera/math/internal/batch_inversion.h"
#include "lumera/panic.h"

namespace lumera::math {
namespace {

// Canonical values of the primitive 2^k-th roots of unity, k = 0..32: entry 32 is
// 7^((p-1)/2^32) and every other entry is the square of the next one.
constexpr std::array<uint64_t, 33> kRootsOfUnity = [] {
  std::array<uint64_t, 33> roots{};
  BFieldElement r(0x1856'29DC'DA58'878C);
  for (int k = 32; k >= 0; --k) {
    roots[k] = r.value();
    r = r.square();
  }
  return roots;
}();

std::string radix_text(uint64_t v, IntRadix radix) {
  switch (radix) {
    case IntRadix::kLowerHex: return fmt::format("{:x}", v);
    case IntRadix::kUpperHex: return fmt::format("{:X}", v);
    case IntRadix::kDecimal: break;
  }
  return fmt::format("{}", v);
}

}  // namespace

BFieldElement BFieldElement::inverse() const {
  if (is_zero()) panic("Attempted to find the multiplicative inverse of zero.");
  const BFieldElement x = *this;
  const BFieldElement x3 = x.square() * x;
  const BFieldElement x7 = x3.square() * x;
  // The names x3, x7 and x63 give the exponent itself; from x12 on the number counts its one-bits.
  // Squaring n times shifts the exponent left by n bits and the product fills the gap: 7 * 8 + 7 =
  // 63.
  const BFieldElement x63 = x7.square_n(3) * x7;
  const BFieldElement x12 = x63.square_n(6) * x63;   // x^(2^12 - 1)
  const BFieldElement x24 = x12.square_n(12) * x12;  // x^(2^24 - 1)
  const BFieldElement x30 = x24.square_n(6) * x63;   // x^(2^30 - 1)
  const BFieldElement x31 = x30.square() * x;        // x^(2^31 - 1)
  const BFieldElement y = x31.square();              // x^(2^32 - 2)
  // The exponents add up to (2^32 - 2) * 2^32 + (2^32 - 1) = 2^64 - 2^32 - 1 = p - 2, the inverse
  // by Fermat's little theorem.
  return y.square_n(32) * (y * x);                   // x^(p - 2)
}

std::string BFieldElement::to_string() const {
  const uint64_t v = value();
  if (v <= 256) return fmt::format("{}", v);
  if (v >= kP - 256) return fmt::format("-{}", kP - v);
  return fmt::format("{:020}", v);
}

std::string BFieldElement::debug_string(DebugStyle style) const {
  std::string v = radix_text(value(), style.radix);
  if (!style.pretty) return "BFieldElement(" + v + ")";
  if (style.radix != IntRadix::kDecimal) v = "0x" + v;
  return "BFieldElement(\n    " + v + ",\n)";
}

nlohmann::json BFieldElement::to_json() const { return value(); }

tl::expected<BFieldElement, std::string> BFieldElement::from_json(const nlohmann::json& j) {
  return read_json_u64(j).map([](uint64_t v) { return BFieldElement(v); });
}

std::ostream& operator<<(std::ostream& os, BFieldElement e) { return os << e.to_string(); }

std::vector<BFieldElement> batch_inversion(std::vector<BFieldElement> elements) {
  return internal::batch_inversion(std::move(elements));
}

std::optional<BFieldElement> primitive_root_of_unity(uint64_t n) {
  if (n == 0) return BFieldElement::one();
  // Zero would pass this test and __builtin_ctzll(0) is undefined, so n = 0 must return first.
  if ((n & (n - 1)) != 0) return std::nullopt;
  const int k = __builtin_ctzll(n);
  // Keeps the index inside the table: n = 2^33 gives k = 33, one past the last entry.
  if (k > 32) return std::nullopt;
  return BFieldElement(kRootsOfUnity[k]);
}

}  // namespace lumera::math
