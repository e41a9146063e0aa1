/*
 * Generates straight-line VM code that derives the index set of one item. The sponge absorbs the
 * inputs while a copy of the leaf index stays on the stack and becomes the batch offset. Sampled
 * indices land in a list, a first unrolled pass finds their minimum, a second subtracts it in
 * place, and the absolute minimum is written right behind the list. The result pointer skips the
 * list's length word, so list memory and struct encoding share the same words.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/oasm/compute_absolute_indices.h"

#include <cstdint>
#include <limits>

#include "lumera/panic.h"
#include "oasm_lib/arithmetic/u128/safe_add.h"
#include "oasm_lib/arithmetic/u128/shift_left_static.h"
#include "oasm_lib/arithmetic/u128/shift_right_static.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/hashing/algebraic_hasher/sample_indices.h"
#include "oasm_lib/library/library.h"
#include "veltor_cash/util_types/mutator_set/removal_record.h"

namespace veltor_cash::protocol::consensus::transaction::validity::oasm {
namespace compute_absolute_indices {

namespace {

using oasm_lib::data_type::DataType;
using oasm_lib::data_type::StructType;
namespace assembly = oasm_lib::assembly;
namespace mutator_set = util_types::mutator_set;

constexpr uint64_t kNumTrials = mutator_set::kNumTrials;
constexpr uint64_t kWindowSize = mutator_set::kWindowSize;
constexpr uint64_t kMinimumStart = std::numeric_limits<uint32_t>::max();  // = 2^32 − 1
// The shifts by 3 and 12 below are fixed template arguments; these checks stop the build if batch
// or chunk size moves away from them.
static_assert(mutator_set::kBatchSize == uint64_t{1} << 3);
static_assert(mutator_set::kChunkSize == uint64_t{1} << 12);

// `step` parsed, its instructions repeated `times` times, rendered and joined.
std::string unrolled(std::string_view step, uint64_t times) {
  const std::vector<LabelledInstruction> once = assembly::parse(step);
  std::vector<LabelledInstruction> all;
  all.reserve(once.size() * times);
  for (uint64_t i = 0; i < times; ++i) all.insert(all.end(), once.begin(), once.end());
  return assembly::render(all);
}

// Parsed and rendered again: a block as the generator splices it into the snippet text.
std::string rendered(const std::string& text) { return assembly::render(assembly::parse(text)); }

// The minimum is declared first but lies last in memory, behind the distances.
DataType absolute_index_set_type() {
  return DataType::Struct(
      StructType{"AbsoluteIndexSet",
                 {{"minimum", DataType::U128()},
                  {"distances", DataType::Array(DataType::U32(), kNumTrials)}}});
}

}  // namespace

ComputeAbsoluteIndices::ComputeAbsoluteIndices()
    : DeclaredSnippet({.entrypoint = "oasm_veltor_mutator_set_get_swbf_indices_new",
                       .inputs = {{DataType::U64(), "aocl_leaf"},
                                  {DataType::Digest(), "receiver_preimage"},
                                  {DataType::Digest(), "sender_randomness"},
                                  {DataType::Digest(), "item"}},
                       .outputs = {{absolute_index_set_type(), "*absolute_indices"}}}) {}

std::vector<LabelledInstruction> ComputeAbsoluteIndices::code(
    oasm_lib::library::Library& library) const {
  using oasm_lib::arithmetic::u128::SafeAdd;
  using oasm_lib::arithmetic::u128::ShiftLeftStatic;
  using oasm_lib::arithmetic::u128::ShiftRightStatic;
  using oasm_lib::hashing::algebraic_hasher::SampleIndices;
  const std::string sample_indices = library.import(SampleIndices());
  const std::string shift_right = library.import(ShiftRightStatic<3>());
  const std::string shift_left = library.import(ShiftLeftStatic<12>());
  // The sum cannot overflow: the offset is at most 2^73 − 4096 and the sampled minimum is below
  // 2^20.
  const std::string safe_add = library.import(SafeAdd());

  // Starts at the last element, list + 45, and walks down to the length word, where the pointer is
  // dropped. The start value 2^32 − 1 exceeds any sample, so the first one read replaces it.
  const std::string min_block =
      rendered(assembly::fill("  addi {}  push {}  swap  1 {}  pop  1 ", kNumTrials, kMinimumStart,
                              unrolled(kMinimumStep, kNumTrials)));
  // Walks upward from list + 1. No element is below the minimum, so adding its field negation
  // gives a small non-negative distance: 9 with minimum 7 becomes 2.
  const std::string sub_block = rendered(assembly::fill(
      " addi  1  swap  1  push  -1  mul  swap  1 {} ", unrolled(kSubtractionStep, kNumTrials)));
  const uint64_t u128_size = DataType::U128().stack_size();
  // Writing four limbs from list + 46 leaves the pointer at list + 50; going back 45 + 4 = 49
  // words gives list + 1.
  const int64_t rewind = -static_cast<int64_t>(kNumTrials + u128_size);
  LUMERA_CHECK(rewind >= std::numeric_limits<int32_t>::min(),
               "the store block's offset does not fit 32 bits");
  const std::string store_block = rendered(
      assembly::fill(" addi {}  write_mem {}  addi {} ", kNumTrials + 1, u128_size, rewind));

  // The first absorb takes item and sender randomness. The place instructions then slide two zeros
  // and a copy of both leaf limbs beneath the rest, which forms the leaf as a u128, and put the
  // padding 1, 0, 0 above that copy to fill the second block of ten. Before the addition, the list
  // pointer moves below the offset and three zeros widen the minimum to a u128.
  return assembly::code(
      "{}:  sponge_init  sponge_absorb  push  0  place  7  push  0  place  7  dup  6  place  7  "
      "dup  5  place  7  push  0  place  7  push  0  place  7  push  1  place  7  sponge_absorb  "
      "call {}  call {}  push {}  push {}  call {}  dup  0 {}  hint minimum_relative_index: u32 "
      "= stack[0]  hint relative_indices_list = stack[1]  hint batch_offset: u128 = stack[2..6]  "
      "dup  0  dup  2 {}  pop  2  hint minimum_relative_index: u32 = stack[0]  hint "
      "offsets_list = stack[1]  hint batch_offset: u128 = stack[2..6]  place  1  place  5  push  "
      "0  push  0  push  0  swap  3  call {}  hint minimum_absolute: u128 = stack[0..4]  pick  4 "
      "{}  return ",
      entrypoint(), shift_right, shift_left, kNumTrials, kWindowSize, sample_indices, min_block,
      sub_block, safe_add, store_block);
}

}  // namespace compute_absolute_indices
}  // namespace veltor_cash::protocol::consensus::transaction::validity::oasm
