// The amount snippets: one nested loop inside the native-currency type script that sums the
// native-currency amounts of a SaltedUtxos list in VM memory and the part of it that is
// time-locked. TotalAmountMainLoop walks the UTXOs; AddAllAmountsAndCheckTimeLock walks one
// UTXO's coins; a coin of the checking program's own type is added by ReadAndAddAmount; a
// TimeLock coin is tested by TestTimeLockAndMaybeMark, which marks the UTXO when its release
// date is at or after the threshold; AddTimelockedAmount adds a marked UTXO's amount to the
// time-locked total.
//
// Amounts are four u32 limbs on the stack, limb 0 (least significant) on top, added as u128 with
// overflow check (error id 170). Error ids: 1000401 a UTXO's size indicator not below 2^28,
// 1000402 a coin's, 1000400 an own-type coin's state not of 4 elements, 1000039 its amount
// (unsigned) above the largest amount, 1000403 a time-lock coin's state not of 1 element, 184 a
// coin's state indicator not below 2^28 when stepped over.
//
// The code of AddAllAmountsAndCheckTimeLock embeds TimeLock's digest, so generating it computes
// that digest first (cached for the process). Thread-safe: the snippets are immutable values.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "lumera/tip5/digest.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/traits/basic_snippet/declared_snippet.h"

namespace veltor_cash::protocol::consensus::type_scripts::amount {

using lumera::tip5::Digest;
using oasm_lib::library::Library;
using oasm_lib::traits::basic_snippet::DeclaredSnippet;
using oasm_lib::traits::basic_snippet::LabelledInstruction;

// Static words as Library::kmalloc hands them out: `address` the first, `word_count` of them.
using StaticAllocation = oasm_lib::library::StaticBlock;

// Where the checking program's own digest comes from: five static words (element i at
// address + i), or a constant.
struct DigestSource {
  std::variant<StaticAllocation, Digest> source;
};

// (code) push (a + n - 1), read_mem n, pop 1 for static memory; push d4, …, push d0 for a
// constant: element 0 on top.
[[nodiscard]] std::vector<LabelledInstruction> own_digest_code(const DigestSource& own_digest);

// _ N i *utxos[i]_si pad pad pad T L → _ N N *utxos[N]_si M j *coins[j]_si T' L' (14 words):
// adds every UTXO's amount to T and the amounts of marked UTXOs to L.
class TotalAmountMainLoop final : public DeclaredSnippet {
 public:
  TotalAmountMainLoop(DigestSource own_digest, StaticAllocation time_lock_threshold);
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;

 private:
  DigestSource own_digest_;
  StaticAllocation time_lock_threshold_;
};

// _ M j *coins[j]_si T L u flag → _ M M *eof T L u' flag' (16 words): one UTXO's coins.
class AddAllAmountsAndCheckTimeLock final : public DeclaredSnippet {
 public:
  AddAllAmountsAndCheckTimeLock(DigestSource own_digest, StaticAllocation time_lock_threshold);
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;

 private:
  DigestSource own_digest_;
  StaticAllocation time_lock_threshold_;
};

// _ *coin_si T L u flag → _ *coin_si T L (u + amount) flag.
class ReadAndAddAmount final : public DeclaredSnippet {
 public:
  ReadAndAddAmount();
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

// _ *coin T L u flag → _ *coin T L u flag': flag' = flag or (release date >= threshold), the
// threshold read from its static word.
class TestTimeLockAndMaybeMark final : public DeclaredSnippet {
 public:
  explicit TestTimeLockAndMaybeMark(StaticAllocation time_lock_threshold);
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;

 private:
  StaticAllocation time_lock_threshold_;
};

// _ L u → _ (L + u) u.
class AddTimelockedAmount final : public DeclaredSnippet {
 public:
  AddTimelockedAmount();
  [[nodiscard]] std::vector<LabelledInstruction> code(Library& library) const override;
};

}  // namespace veltor_cash::protocol::consensus::type_scripts::amount
