// NativeCurrencyAmount: a signed count of the native currency's smallest unit, with its amount
// text (decimal coins), display text, field-element encoding, compact binary form and the
// instructions that push it. Plain value; every function is pure and safe on any thread.
#pragma once

#include <tl/expected.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_codec.h"
#include "lumera/panic.h"
#include "orvik_isa/instruction/labelled_instruction.h"

namespace veltor_cash::protocol::consensus::type_scripts {

struct NativeCurrencyAmount {
  // = 4 * 10^30 smallest units.
  static constexpr __int128 kUnitsPerCoin =
      static_cast<__int128>(4'000'000'000'000'000ll) * 1'000'000'000'000'000ll;
  // The largest magnitude amount text may name: 42 * 10^6 coins = 1.68 * 10^38 units,
  // below 2^127 - 1.
  static constexpr __int128 kMaxUnits = 42'000'000 * kUnitsPerCoin;

  // Two's complement; negative amounts are representable.
  __int128 units = 0;

  friend constexpr auto operator<=>(const NativeCurrencyAmount&,
                                    const NativeCurrencyAmount&) = default;

  // `n` whole coins. REQUIRES: |n| <= 42 * 10^6 (Panic otherwise).
  [[nodiscard]] static constexpr NativeCurrencyAmount coins(int32_t n) {
    LUMERA_CHECK(n >= -42'000'000 && n <= 42'000'000, "coin count out of range");
    return {n * kUnitsPerCoin};
  }

  // Reads amount text in coins: the whole text must match ^(-?)([0-9]*)\.?([0-9]*)$ (ASCII
  // digits, any number of them; the empty text, "-", "." and "-0" are 0). The value is
  // converted exactly and rounded to the nearest unit, half a unit away from zero, then
  // range-checked. Errors: "invalid amount: unmatched regex", "amount of Veltor coins too
  // large" (above 42 * 10^6 coins), "amount of Veltor coins too small" (below -42 * 10^6).
  [[nodiscard]] static tl::expected<NativeCurrencyAmount, std::string> coins_from_str(
      std::string_view text);

  // Decimal coins with `n_decimals` fraction digits, "-" in front of a negative amount. The
  // last digit is rounded up when the next one would be 6 or more (5 rounds down); a carry
  // runs into the integer part. 1 coin is "1.00000000" with 8 decimals.
  // REQUIRES: 0 <= n_decimals <= 30 (Panic otherwise).
  [[nodiscard]] std::string display_n_decimals(int n_decimals) const;
  // The display text: eight decimals.
  [[nodiscard]] std::string to_string() const { return display_n_decimals(8); }

  // push e3, push e2, push e1, push e0: the four 32-bit limbs of the field-element encoding,
  // most significant first, leaving the least significant limb on top of the stack.
  [[nodiscard]] std::vector<orvik_isa::instruction::LabelledInstruction> push_to_stack() const;

  // Compact binary form: the 16 bytes of the two's-complement value, little-endian.
  void encode_binary(lumera::BinaryWriter& w) const { w.put_i128(units); }
  [[nodiscard]] static tl::expected<NativeCurrencyAmount, lumera::BinaryError> decode_binary(
      lumera::BinaryReader& r);
};

}  // namespace veltor_cash::protocol::consensus::type_scripts

// Four 32-bit limbs of the two's-complement bits, least significant first (static length 4);
// decoding takes exactly four elements, each below 2^32.
template <>
struct lumera::math::BFieldCodec<
    veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount>
    : lumera::math::BFieldCodecRecord<
          veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount,
          &veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount::units> {};
