#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lumera/panic.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/traits/basic_snippet/test_kit.h"
#include "veltor_cash/protocol/consensus/transaction/salted_utxos.h"
#include "veltor_cash/protocol/consensus/transaction/utxo.h"
#include "veltor_cash/util_types/mutator_set/removal_record.h"
#include "veltor_cash/util_types/mutator_set/testing/fixtures.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout {
namespace {

using namespace oasm_lib::traits::basic_snippet::test_kit;  // NOLINT(google-build-using-namespace)
using consensus::transaction::Coin;
using consensus::transaction::Utxo;

constexpr const char* kStepOverCoins =
    "read_mem 1 addi 2 hint coins: Pointer = stack[0] pick 1 push 268435456 dup 1 lt "
    "assert error_id 184 add ";

TEST(MemoryLayout, FieldAccessListings) {
  struct Case {
    const OasmStruct& record;
    const char* field;
    std::string listing;
  };
  const Case cases[] = {
      {utxo(), "coins", "addi 1 hint coins: Pointer = stack[0]"},
      {utxo(), "lock_script_hash",
       std::string(kStepOverCoins) + "hint lock_script_hash: Pointer = stack[0]"},
      {coin(), "state", "addi 1 hint state: Pointer = stack[0]"},
      {coin(), "type_script_hash",
       "read_mem 1 addi 2 hint state: Pointer = stack[0] pick 1 push 268435456 dup 1 lt "
       "assert error_id 184 add hint type_script_hash: Pointer = stack[0]"},
      {salted_utxos(), "salt", "hint salt: Pointer = stack[0]"},
      {salted_utxos(), "utxos", "addi 4 hint utxos: Pointer = stack[0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.record.get_field(c.field), oasm_lib::assembly::parse(c.listing));
  }
  EXPECT_THROW(
      {
        try {
          (void)salted_utxos().get_field("utxo");
        } catch (const lumera::Panic& panic) {
          EXPECT_STREQ(panic.what(), "unknown field name `utxo` for type `SaltedUtxos`");
          throw;
        }
      },
      lumera::Panic);
}

TEST(MemoryLayout, SizeCheckListings) {
  oasm_lib::library::Library library;
  EXPECT_EQ(coin().compute_size_and_assert_valid_size_indicator(library),
            oasm_lib::assembly::parse(
                "push 0 hint size_acc = stack[0] place 1 "
                "read_mem 1 addi 2 hint state: Pointer = stack[0] push 268435456 dup 2 lt "
                "assert error_id 180 dup 0 read_mem 1 pop 1 push 1 mul addi 1 dup 2 eq "
                "assert error_id 181 dup 1 add place 2 add addi 1 pick 1 pop 1 addi 5"));
  EXPECT_TRUE(library.all_external_dependencies().empty());

  oasm_lib::library::Library salted;
  const auto code = salted_utxos().compute_size_and_assert_valid_size_indicator(salted);
  const std::string text = oasm_lib::assembly::render(code);
  EXPECT_TRUE(text.starts_with("push 0 hint size_acc = stack[0] place 1 addi 3 read_mem 1"));
  EXPECT_TRUE(text.ends_with("add addi 1 addi 3")) << text;
  // The Coin loop, then the Utxo loop.
  EXPECT_EQ(salted.all_external_dependencies().size(), 2u);
}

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

// A Coin's state indicator against the words its list takes (the count and 2 elements).
TEST(MemoryLayout, SizeCheckOfATamperedCoin) {
  std::mt19937_64 rng(12);
  const Coin coin_value{util_types::mutator_set::testing::random_digest(rng),
                        {BFieldElement(5), BFieldElement(6)}};
  const Words honest = lumera::math::encode(coin_value);
  ASSERT_EQ(honest[0], BFieldElement(3));
  struct Case {
    uint64_t indicator;
    tl::expected<BFieldElement, std::optional<__int128>> result;
  };
  const Case cases[] = {
      {3, BFieldElement(9)},
      {4, tl::unexpected(std::optional<__int128>(181))},
      {2, tl::unexpected(std::optional<__int128>(181))},
      {uint64_t{1} << 28, tl::unexpected(std::optional<__int128>(180))},
      {(uint64_t{1} << 28) - 1, tl::unexpected(std::optional<__int128>(181))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indicator);
    Words memory = honest;
    memory[0] = BFieldElement(c.indicator);
    EXPECT_EQ(vm_size(coin(), memory), c.result);
  }
}

}  // namespace
}  // namespace veltor_cash::protocol::proof_abstractions::oasm::memory_layout
