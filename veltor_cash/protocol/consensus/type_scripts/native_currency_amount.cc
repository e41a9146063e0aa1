/*
 * Turns decimal coin text into a signed 128-bit unit count and back, and a count into the pushes
 * that put it on the stack. Reading matches the text, joins the digits into one big integer,
 * scales it to units, rounds, and checks the range before narrowing, so long input cannot
 * overflow. Display works in unsigned 128-bit arithmetic and rounds by a different rule, so an
 * amount that needs more decimals than are shown does not read back to the same count. In both
 * directions the sign is split off first and put back at the end.
 */
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"

#include <fmt/format.h>
#include <gmp.h>

#include <array>
#include <cstddef>

#include "lumera/panic.h"

namespace veltor_cash::protocol::consensus::type_scripts {
namespace {

using orvik_isa::instruction::AnInstruction;
using orvik_isa::instruction::LabelledInstruction;

// An mpz_t that frees itself.
class BigInt {
 public:
  BigInt() { mpz_init(v_); }
  ~BigInt() { mpz_clear(v_); }
  // A copied mpz_t would share its limb pointer, and both destructors would then free it, so
  // copying is deleted.
  BigInt(const BigInt&) = delete;
  BigInt& operator=(const BigInt&) = delete;
  mpz_ptr get() { return v_; }
  mpz_srcptr get() const { return v_; }

 private:
  mpz_t v_;
};

// The groups of ^(-?)([0-9]*)\.?([0-9]*)$, or nothing when the whole text does not match.
struct AmountText {
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
};

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<AmountText> match_amount_text(std::string_view text) {
  AmountText groups;
  std::size_t i = 0;
  // Moves the shared cursor i over a run of digits. start is passed by value before the loop runs,
  // so for "12.5" the first call yields "12" and leaves i at 2, on the dot.
  const auto digits_from = [&](std::size_t start) {
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    return text.substr(start, i - start);
  };
  if (i < text.size() && text[i] == '-') {
    groups.negative = true;
    ++i;
  }
  groups.integer_digits = digits_from(i);
  if (i < text.size() && text[i] == '.') ++i;
  groups.fraction_digits = digits_from(i);
  if (i != text.size()) return std::nullopt;
  return groups;
}

// The value of `q`, which must lie below 2^128.
unsigned __int128 to_u128(const BigInt& q) {
  // Must precede the export: mpz_export writes as many words as the number needs, and the buffer
  // holds two.
  LUMERA_CHECK(mpz_sgn(q.get()) >= 0 && mpz_sizeinbase(q.get(), 2) <= 128,
               "amount magnitude exceeds 128 bits");
  // Zeroed because a value below 2^64 leaves words[1] unwritten, and zero leaves both.
  std::array<uint64_t, 2> words{};
  mpz_export(words.data(), nullptr, /*order=*/-1, sizeof(uint64_t), /*endian=*/0, /*nails=*/0,
             q.get());
  return (static_cast<unsigned __int128>(words[1]) << 64) | words[0];
}

// Decimal text of an unsigned 128-bit value.
std::string u128_to_string(unsigned __int128 v) {
  std::array<char, 40> digits;
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(std::make_reverse_iterator(digits.begin() + n),
                     std::make_reverse_iterator(digits.begin()));
}

}  // namespace

tl::expected<NativeCurrencyAmount, std::string> NativeCurrencyAmount::coins_from_str(
    std::string_view text) {
  const auto groups = match_amount_text(text);
  if (!groups) return tl::unexpected(std::string("invalid amount: unmatched regex"));

  // N = I * 10^k + F: the integer and fraction digits read as one number.
  std::string digits;
  digits.reserve(groups->integer_digits.size() + groups->fraction_digits.size());
  digits.append(groups->integer_digits).append(groups->fraction_digits);
  BigInt n;
  // mpz_set_str refuses an empty string; for text such as "-." n keeps the 0 it was initialised
  // to.
  if (!digits.empty()) {
    LUMERA_CHECK(mpz_set_str(n.get(), digits.c_str(), 10) == 0, "amount digits did not parse");
  }
  if (mpz_sgn(n.get()) == 0) return NativeCurrencyAmount{};

  // The magnitude in units, N * 4 * 10^30 / 10^k, rounded half up.
  BigInt numerator;
  mpz_ui_pow_ui(numerator.get(), 10, 30);
  mpz_mul_ui(numerator.get(), numerator.get(), 4);
  mpz_mul(numerator.get(), numerator.get(), n.get());
  BigInt denominator;
  mpz_ui_pow_ui(denominator.get(), 10, groups->fraction_digits.size());
  BigInt q;
  BigInt r;
  // For 125 * 10^-33 coins the numerator is 5 * 10^32 and the denominator 10^33: q is 0, and twice
  // the remainder equals the denominator, so q becomes 1.
  mpz_tdiv_qr(q.get(), r.get(), numerator.get(), denominator.get());
  mpz_mul_2exp(r.get(), r.get(), 1);
  if (mpz_cmp(r.get(), denominator.get()) >= 0) mpz_add_ui(q.get(), q.get(), 1);

  // The range check is on the rounded value; the limit is the same for both signs.
  if (mpz_sizeinbase(q.get(), 2) > 127 || to_u128(q) > static_cast<unsigned __int128>(kMaxUnits)) {
    return tl::unexpected(std::string(groups->negative ? "amount of Veltor coins too small"
                                                       : "amount of Veltor coins too large"));
  }
  const auto magnitude = static_cast<__int128>(to_u128(q));
  return NativeCurrencyAmount{groups->negative ? -magnitude : magnitude};
}

std::string NativeCurrencyAmount::display_n_decimals(int n_decimals) const {
  LUMERA_CHECK(n_decimals >= 0 && n_decimals <= 30, "display_n_decimals: at most 30 decimals");
  // The magnitude by unsigned negation, which exists for -2^127 too.
  const bool negative = units < 0;
  const unsigned __int128 v =
      negative ? -static_cast<unsigned __int128>(units) : static_cast<unsigned __int128>(units);
  constexpr auto kCoin = static_cast<unsigned __int128>(kUnitsPerCoin);
  constexpr unsigned __int128 kTenthCoin = kCoin / 10;

  unsigned __int128 integer_part = v / kCoin;
  unsigned __int128 remainder = v % kCoin;
  std::string fraction(static_cast<std::size_t>(n_decimals), '0');
  // Long division by the coin, one decimal at a time; 10 * remainder < 4 * 10^31 fits.
  for (char& digit : fraction) {
    // For 1.5 coins the remainder starts at 2 * 10^30; dividing by 4 * 10^29 gives 5, and the next
    // remainder is 0.
    digit = static_cast<char>('0' + static_cast<int>(remainder / kTenthCoin));
    remainder = (remainder * 10) % kCoin;
  }
  // Round up when the next decimal is 6 or more (remainder >= 0.6 coin).
  if (remainder >= 6 * kTenthCoin) {
    bool carry = true;
    // Nines turn to zeros until a digit absorbs the carry. With no decimals the loop does not run
    // and the carry goes straight to the integer part.
    for (auto digit = fraction.rbegin(); carry && digit != fraction.rend(); ++digit) {
      carry = *digit == '9';
      *digit = carry ? '0' : static_cast<char>(*digit + 1);
    }
    if (carry) ++integer_part;
  }
  // The sign follows units, not the printed digits, so -1 unit shows as -0.00000000.
  std::string out = negative ? "-" : "";
  out += u128_to_string(integer_part);
  if (n_decimals > 0) out += "." + fraction;
  return out;
}

std::vector<LabelledInstruction> NativeCurrencyAmount::push_to_stack() const {
  const auto limbs = lumera::math::encode(*this);
  std::vector<LabelledInstruction> pushes;
  pushes.reserve(limbs.size());
  for (auto limb = limbs.rbegin(); limb != limbs.rend(); ++limb) {
    pushes.emplace_back(AnInstruction<std::string>::push(*limb));
  }
  return pushes;
}

tl::expected<NativeCurrencyAmount, lumera::BinaryError> NativeCurrencyAmount::decode_binary(
    lumera::BinaryReader& r) {
  return r.i128().map([](__int128 units) { return NativeCurrencyAmount{units}; });
}

}  // namespace veltor_cash::protocol::consensus::type_scripts
