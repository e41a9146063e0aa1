#include "oasm_lib/arithmetic/i128/shift_right.h"

#include <fmt/format.h>

#include "oasm_lib/arithmetic/u32/is_u32.h"
#include "oasm_lib/arithmetic/u32/shift_left.h"
#include "oasm_lib/arithmetic/u32/shift_right.h"
#include "oasm_lib/assembly/template.h"

namespace oasm_lib::arithmetic::i128 {

ShiftRight::ShiftRight()
    : DeclaredSnippet({.entrypoint = "oasmlib_arithmetic_i128_shift_right",
                       .inputs = {{DataType::I128(), "arg"}, {DataType::U32(), "shamt"}},
                       .outputs = {{DataType::I128(), "res"}}}) {}

// With a3 a2 a1 a0 s (s on top):
// 1. s < 128 and each limb, least significant first, is a u32.
// 2. msb = a3 >> 31.
// 3. While s ≥ 32, the loop `by_32n` drops the least significant limb, puts the fill word
//    msb · (2^32 − 1) in as the most significant one and lowers s by 32.
// 4. For s = 0 the exit block drops msb and s and the body returns.
// 5. Otherwise, with t = 32 − s, hf = fill << t holds the sign bits entering the top limb, and
//    each limb becomes (b_i >> s) + (b_{i+1} << t) mod 2^32, the top one taking hf.
std::vector<LabelledInstruction> ShiftRight::code(Library& library) const {
  const std::string entry = entrypoint();
  const std::string by_32n = fmt::format("{}_by_32n", entry);
  const std::string early_return = fmt::format("{}_early_return", entry);
  const std::string is_u32 = library.import(u32::IsU32());
  const std::string shr = library.import(u32::ShiftRight());
  const std::string shl = library.import(u32::ShiftLeft());
  constexpr uint64_t kAllOnes = 0xffff'ffff;
  return assembly::code(
      "{}:  dup  4  dup  4  dup  4  dup  4  push  128  dup  5  lt  assert  error_id {}  call {}  "
      "assert  error_id {}  call {}  assert  error_id {}  call {}  assert  error_id {}  call {}  "
      "assert  error_id {}  dup  4  push  31  call {}  hint msb = stack[0]  call {}  dup  1  "
      "push  0  eq  dup  0  skiz  call {}  skiz  return  push  32  dup  2  push  -1  mul  add  "
      "push {}  dup  2  mul  dup  1  call {}  pick  7  dup  0  dup  3  call {}  place  2  dup  5 "
      " call {}  add  swap  7  dup  0  dup  3  call {}  place  2  dup  5  call {}  add  swap  6  "
      "dup  0  dup  3  call {}  place  2  dup  5  call {}  add  swap  5  pick  4  call {}  add  "
      "place  2  pop  2  return {}:  push  32  dup  2  lt  skiz  return  push {}  dup  1  mul  "
      "place  6  pick  2  pop  1  pick  1  addi  -32  place  1  recurse {}:  place  2  pop  2  "
      "return ",
      entry, kShiftAmountErrorId, is_u32, kLimbErrorId, is_u32, kLimbErrorId + 1, is_u32,
      kLimbErrorId + 2, is_u32, kLimbErrorId + 3, shr, by_32n, early_return, kAllOnes, shl, shl,
      shr, shl, shr, shl, shr, shr, by_32n, kAllOnes, early_return);
}

}  // namespace oasm_lib::arithmetic::i128
