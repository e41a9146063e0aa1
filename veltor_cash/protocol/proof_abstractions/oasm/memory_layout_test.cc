#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/util_types/mutator_set/removal_record.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout {
namespace {

using namespace oasm_lib::traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using consensus::transaction::Utxo;

// The generated listings of these records are frozen in memory_records_test.cc, beside the
// witness records that nest them.

// The size check run on the VM over a record at address 0: the size it leaves, or the id of
// the assertion that stopped it (none for another failure).
tl::expected<BFieldElement, std::optional<__int128>> vm_size(const OasmStruct& record,
                                                             const Words& memory) {
  oasm_lib::library::Library library;
  const auto check = record.compute_size_and_assert_valid_size_indicator(library);
  const auto program = link(oasm_lib::assembly::render(check) + " halt", library);
  RunSetup setup;
  for (std::size_t i = 0; i < memory.size(); ++i) setup.ram[BFieldElement(i)] = memory[i];
  setup.stack = {BFieldElement(0)};
  auto state = run(program, std::move(setup));
  if (state) return state->op_stack.stack.back();
  using orvik_isa::instruction::InstructionError;
  const auto* failed = std::get_if<InstructionError::AssertionFailed>(&state.error().source.value);
  return tl::unexpected(failed == nullptr ? std::nullopt : failed->error.id);
}

TEST(MemoryLayout, SizeChecksOfHostEncodedRecords) {
  std::mt19937_64 rng(11);
  using util_types::mutator_set::testing::random_utxo;
  const Utxo utxo_value = random_utxo(rng);
  const consensus::transaction::SaltedUtxos salted_value{
      {random_utxo(rng), random_utxo(rng)}, {BFieldElement(1), BFieldElement(2), BFieldElement(3)}};
  const auto chunks = util_types::mutator_set::testing::two_chunks(rng);
  struct Case {
    const char* name;
    const OasmStruct& record;
    Words memory;
    std::size_t list_count_at;  // behind the static words and the list's indicator
  };
  const Case cases[] = {
      {"Coin", coin(), lumera::math::encode(utxo_value.coins[0]), 1},
      {"Utxo", utxo(), lumera::math::encode(utxo_value), 1},
      {"SaltedUtxos", salted_utxos(), lumera::math::encode(salted_value), 4},
      {"ChunkDictionary", chunk_dictionary(), lumera::math::encode(chunks), 1},
      {"Chunk", chunk(), lumera::math::encode(chunks.dictionary[0].second.second), 1},
      {"MmrMembershipProof", mmr_membership_proof(),
       lumera::math::encode(chunks.dictionary[0].second.first), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vm_size(c.record, c.memory), BFieldElement(c.memory.size()));
    // A list count one too large makes the size differ from an indicator.
    Words tampered = c.memory;
    tampered[c.list_count_at] += BFieldElement(1);
    EXPECT_FALSE(vm_size(c.record, tampered).has_value());
  }
}

}  // namespace
}  // namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout
