/*
 * Generates the VM program that ties a transaction's removal records to its input UTXOs, and
 * builds the witness data that it runs on. On the program side, library_and_code imports library
 * snippets, assembles the main code and a per-input loop from templates, and links them. On the
 * host side, from_parts gathers the data, memory selects what goes into RAM, and nondeterminism
 * queues the secret tokens and digests. The two sides agree only through order and addresses, so a
 * check moved in the templates needs the same move in nondeterminism.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/removal_records_integrity.h"

#include <string>
#include <utility>

#include "lumera/tip5/tip5.h"
#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_static_size.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"
#include "oasm_lib/hashing/merkle_verify.h"
#include "oasm_lib/library/library.h"
#include "oasm_lib/mmr/bag_peaks.h"
#include "oasm_lib/mmr/verify_from_secret_in_leaf_index_on_stack.h"
#include "oasm_lib/structure/auto_generated_oasm_object_implementations.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "oasm_lib/veltor/mutator_set/commit.h"
#include "veltor_cash/protocol/consensus/transaction/validity/oasm/compute_absolute_indices.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/error_ids.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_records.h"
#include "veltor_cash/protocol/proof_abstractions/secret_witness.h"

namespace veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity {

namespace {

using lumera::tip5::Tip5;
using oasm_lib::data_type::DataType;
using transaction_kernel::KernelField;
namespace assembly = oasm_lib::assembly;

// The ids below are offsets from this one, so the five stay consecutive, 1000000 to 1000004.
constexpr int64_t kCoinbaseWithInputs =
    proof_abstractions::oasm::error_ids::kRemovalRecordsIntegrityFirst;
constexpr int64_t kIndexSetMismatch = kCoinbaseWithInputs + 1;
constexpr int64_t kRecordCountMismatch = kCoinbaseWithInputs + 2;
constexpr int64_t kSizeIndicatorTooLarge = kCoinbaseWithInputs + 3;
constexpr int64_t kUtxoWalkEnd = kCoinbaseWithInputs + 4;
// Size indicators of input UTXOs and removal records stay below this.
constexpr uint64_t kSizeIndicatorBound = 2'000'000;

// The kernel's MAST: leaf indices and the tree height.
constexpr uint64_t kMastHeight = 3;
constexpr uint64_t kInputsLeaf = static_cast<uint64_t>(KernelField::kInputs);
constexpr uint64_t kCoinbaseLeaf = static_cast<uint64_t>(KernelField::kCoinbase);
constexpr uint64_t kMutatorSetHashLeaf = static_cast<uint64_t>(KernelField::kMutatorSetHash);

constexpr char kLoopLabel[] = "for_all_utxos";

// The first and the last address of a static block.
struct Block {
  BFieldElement first;
  BFieldElement last;
};

// Claims as many static words as the type takes on the stack. Both ends are kept because write_mem
// counts up from the first address while read_mem counts down from the last: two words at -3 have
// their last address at -3 + (2 - 1) = -2.
Block allocate(oasm_lib::library::Library& library, const DataType& type) {
  const auto block = library.kmalloc(static_cast<uint32_t>(type.stack_size()));
  return {block.address, block.address + BFieldElement(block.word_count - 1)};
}

}  // namespace

static_assert(proof_abstractions::oasm::program::ConsensusProgram<RemovalRecordsIntegrity>);
static_assert(proof_abstractions::SecretWitness<RemovalRecordsIntegrityWitness>);

LibraryAndCode RemovalRecordsIntegrity::library_and_code() const {
  namespace memory_layout = proof_abstractions::oasm::memory_layout;
  namespace memory_records = proof_abstractions::oasm::memory_records;
  using oasm_lib::structure::oasm_object::OasmObject;
  using oasm_lib::structure::verify_nd_si_integrity::VerifyNdSiIntegrity;

  // Each import registers a snippet's body here and returns the label to call; link_imports later
  // adds the registered bodies behind the program's own code.
  oasm_lib::library::Library library;
  const std::string bag_peaks = library.import(oasm_lib::mmr::BagPeaks());
  const std::string merkle_verify = library.import(oasm_lib::hashing::MerkleVerify());
  const std::string hash_varlen = library.import(oasm_lib::hashing::algebraic_hasher::HashVarlen());
  const std::string commit = library.import(oasm_lib::veltor::mutator_set::Commit());
  const std::string mmr_verify =
      library.import(oasm_lib::mmr::MmrVerifyFromSecretInLeafIndexOnStack());
  const std::string absolute_indices =
      library.import(oasm::compute_absolute_indices::ComputeAbsoluteIndices());
  // The codec supplies the word count, 49, which also shows in the snippet's label. value()
  // requires the index set's encoding to have a static length.
  const std::string hash_49 = library.import(oasm_lib::hashing::algebraic_hasher::HashStaticSize(
      lumera::math::BFieldCodec<util_types::mutator_set::AbsoluteIndexSet>::static_length()
          .value()));

  // Field access of the witness memory, of its salted UTXOs, removal records and accumulators.
  const auto& witness = memory_records::removal_records_integrity_witness_memory();
  // gf gives code that turns a record pointer into a field pointer; gfws also leaves the field's
  // size on top, which is the operand order that hash_varlen takes.
  const auto gf = [&](std::string_view field) { return witness.get_field(field); };
  const auto gfws = [&](std::string_view field) { return witness.get_field_with_size(field); };
  const auto su_gf = memory_layout::salted_utxos().get_field("utxos");
  const auto su_gfws = memory_layout::salted_utxos().get_field_with_size("utxos");

  const uint64_t digest_size = DataType::Digest().stack_size();
  const uint64_t u64_size = DataType::U64().stack_size();

  // Rebuilds the mutator-set hash and checks it as leaf 6. The divined active-window hash is
  // hashed with the zero digest, the bagged AOCL peaks with the bagged inactive-filter peaks, then
  // the two results together. The words 1, 0, 0, 0, 0 pushed earlier lie beneath that digest and
  // pad it to the ten words the sponge absorbs. The swaps drop the last five squeezed words; the
  // final one puts the leaf index where the copied witness pointer was.
  const auto block_a = assembly::code(
      " dup  5  dup  5  dup  5  dup  5  dup  5  push {}  dup  6  push  0  push  0  push  0  "
      "push  0  push  1  push  0  push  0  push  0  push  0  push  0  divine {}  hash  dup  10 "
      "{}  call {}  dup  15 {}  call {}  hash  hash  sponge_init  sponge_absorb  sponge_squeeze  "
      "swap  5  pop  1  swap  5  pop  1  swap  5  pop  1  swap  5  pop  1  swap  5  pop  1  "
      "push {}  swap  6  pop  1  call {} ",
      kMastHeight, digest_size, gf("swbfi"), bag_peaks, gf("aocl"), bag_peaks, kMutatorSetHashLeaf,
      merkle_verify);
  // Hashes a field as it lies in RAM and verifies the digest as the given MAST leaf. The root is
  // copied first because merkle_verify consumes its operands; dup 7 then reaches the witness
  // pointer past the leaf index, the height and the five root words.
  const auto field_against_leaf = [&](uint64_t leaf, std::string_view field) {
    return assembly::code(
        " dup  5  dup  5  dup  5  dup  5  dup  5  push {}  push {}  dup  7 {}  call {}  call {} ",
        kMastHeight, leaf, gfws(field), hash_varlen, merkle_verify);
  };
  const auto block_b = field_against_leaf(kInputsLeaf, "removal_records");
  const auto block_c = field_against_leaf(kCoinbaseLeaf, "coinbase");
  // Each comparison gives 0 or 1, for "no coinbase" and "no inputs". pop_count turns their sum
  // into an OR: 1 and 2 both have one bit set and pass, while 0, a coinbase together with inputs,
  // fails the assertion.
  const auto block_d = assembly::code(
      " dup  0 {}  read_mem  1  pop  1  push  0  eq  dup  1 {} {}  read_mem  1  pop  1  push  0  "
      "eq  add  pop_count  assert  error_id {} ",
      gf("coinbase"), gf("input_utxos"), su_gf, kCoinbaseWithInputs);

  // main calls this before its first field access, since those accesses step through memory by the
  // size indicators that it checks.
  const std::string integrity = library.import(VerifyNdSiIntegrity(
      OasmObject::record(memory_records::removal_records_integrity_witness_memory())));

  // The loop expects, from the top: AOCL pointer, address of the current UTXO's size indicator, i,
  // UTXO count, address of the current removal record's size indicator. The counts are compared
  // first, so one counter serves both lists. Afterwards the UTXO address must equal the list's
  // start plus its size, which ties the UTXOs checked to the memory then hashed and written out.
  auto main = assembly::code(
      " read_io {}  hint txk_mast_hash = stack[0..5]  push {}  hint witness = stack[0]  dup  0  "
      "call {}  pop  1 {} {} {} {}  dup  0 {}  hint aocl = stack[0]  dup  1 {} {}  read_mem  1  "
      "addi  2  push  0  swap  1  dup  4 {}  read_mem  1  addi  2  swap  1  dup  4  eq  assert  "
      "error_id {}  swap  4  hint aocl = stack[0]  hint utxos_i_si = stack[1]  hint i = "
      "stack[2]  hint num_utxos = stack[3]  hint removal_records_i_si = stack[4]  call {}  "
      "pick  1  place  4  pop  4  dup  1  place  7  swap  1 {}  dup  1 {}  add  pick  3  eq  "
      "assert  error_id {}  call {}  write_io  5  pop {}  pop  1  halt ",
      digest_size, 0, integrity, block_a, block_b, block_c, block_d, gf("aocl"), gf("input_utxos"),
      su_gf, gf("removal_records"), kRecordCountMismatch, kLoopLabel, gfws("input_utxos"), su_gfws,
      kUtxoWalkEnd, hash_varlen, digest_size);

  const auto& mmr =
      oasm_lib::structure::auto_generated_oasm_object_implementations::mmr_accumulator();
  const auto mmr_peaks = mmr.get_field("peaks");
  const auto mmr_leaf_count = mmr.get_field("leaf_count");
  const auto rr_absolute_indices = memory_records::removal_record().get_field("absolute_indices");
  const auto digests_equal = oasm_lib::data_type::compare_elem_of_stack_size(digest_size);

  // The order of these four claims fixes the addresses written into the code. Every iteration
  // overwrites the same blocks.
  const Block leaf_index = allocate(library, DataType::U64());
  const Block receiver_preimage = allocate(library, DataType::Digest());
  const Block sender_randomness = allocate(library, DataType::Digest());
  const Block item = allocate(library, DataType::Digest());

  // Returns at once when i equals the count, so no inputs means no tokens read. The UTXO hash and
  // divined values are stored because each is used twice, in the membership check and for the
  // index set. Index sets are compared through their hashes. Both lists advance by size indicator:
  // at address 100 with size 20, read_mem leaves 99, and adding 2 and 20 gives 121, the next
  // indicator.
  const auto loop = assembly::code(
      "{}:  dup  3  dup  3  eq  skiz  return  dup  1  read_mem  1  addi  2  swap  1  call {}  "
      "hint utxo_hash = stack[0..5]  push {}  write_mem {}  pop  1  divine {}  push {}  "
      "write_mem {}  pop  1  divine {}  push {}  write_mem {}  pop  1  divine {}  push {}  "
      "write_mem {}  pop  1  dup  0 {}  push  0  push  0  push  0  push  0  push  0  push {}  "
      "read_mem {}  pop  1  hash  push {}  read_mem {}  pop  1  push {}  read_mem {}  pop  1  "
      "call {}  dup  6 {}  addi  1  read_mem {}  pop  1  push {}  read_mem {}  pop  1  call {}  "
      "push {}  read_mem {}  pop  1  push {}  read_mem {}  pop  1  push {}  read_mem {}  pop  1  "
      "push {}  read_mem {}  pop  1  call {}  call {}  pop  1  dup  9  addi  1 {}  call {}  "
      "pop  1 {}  assert  error_id {}  swap  1  read_mem  1  push {}  dup  2  lt  assert  "
      "error_id {}  addi  2  add  swap  1  swap  2  addi  1  swap  2  swap  4  read_mem  1  "
      "push {}  dup  2  lt  assert  error_id {}  addi  2  add  swap  4  recurse ",
      kLoopLabel, hash_varlen,                                           //
      item.first, digest_size, u64_size, leaf_index.first, u64_size,     //
      digest_size, receiver_preimage.first, digest_size,                 //
      digest_size, sender_randomness.first, digest_size,                 //
      mmr_peaks, receiver_preimage.last, digest_size,                    //
      sender_randomness.last, digest_size, item.last, digest_size,       //
      commit, mmr_leaf_count, u64_size, leaf_index.last, u64_size,       //
      mmr_verify,                                                        //
      leaf_index.last, u64_size, receiver_preimage.last, digest_size,    //
      sender_randomness.last, digest_size, item.last, digest_size,       //
      absolute_indices, hash_49, rr_absolute_indices, hash_49,           //
      digests_equal, kIndexSetMismatch,                                  //
      kSizeIndicatorBound, kSizeIndicatorTooLarge, kSizeIndicatorBound,  //
      kSizeIndicatorTooLarge);

  // main ends in halt, so the loop behind it is entered only by call.
  main.insert(main.end(), loop.begin(), loop.end());
  return proof_abstractions::oasm::program::link_imports(std::move(library), std::move(main));
}

// Copies the parts without comparing them. Removal records and coinbase come from the kernel
// itself and so agree with its leaves; leaf 6 agrees only if the kernel names the hash of this
// accumulator, otherwise the program fails.
RemovalRecordsIntegrityWitness RemovalRecordsIntegrityWitness::from_parts(
    const SaltedUtxos& input_utxos,
    const std::vector<util_types::mutator_set::MsMembershipProof>& membership_proofs,
    const util_types::mutator_set::MutatorSetAccumulator& mutator_set_accumulator,
    const transaction_kernel::TransactionKernel& kernel) {
  return {
      .input_utxos = input_utxos,
      .membership_proofs = membership_proofs,
      .aocl = mutator_set_accumulator.aocl,
      .swbfi = mutator_set_accumulator.swbf_inactive,
      .swbfa_hash = Tip5::hash_varlen(lumera::math::encode(mutator_set_accumulator.swbf_active)),
      .mast_path_mutator_set_hash = kernel.mast_path(KernelField::kMutatorSetHash),
      .mast_path_inputs = kernel.mast_path(KernelField::kInputs),
      .mast_path_coinbase = kernel.mast_path(KernelField::kCoinbase),
      .removal_records = kernel.inputs,
      .coinbase = kernel.coinbase,
      .kernel_mast_hash = kernel.mast_hash(),
  };
}

RemovalRecordsIntegrityWitness RemovalRecordsIntegrityWitness::from(
    const primitive_witness::PrimitiveWitness& primitive_witness) {
  return from_parts(primitive_witness.input_utxos, primitive_witness.input_membership_proofs,
                    primitive_witness.mutator_set_accumulator, primitive_witness.kernel);
}

// Initialization is positional. aocl and swbfi have one type, so swapping them would compile and
// give another mutator-set hash.
RemovalRecordsIntegrityWitnessMemory RemovalRecordsIntegrityWitness::memory() const {
  return {input_utxos, coinbase, removal_records, aocl, swbfi};
}

// read_io leaves the last word read on top, so reversing the digest puts element 0 there.
std::vector<BFieldElement> RemovalRecordsIntegrityWitness::standard_input() const {
  return {kernel_mast_hash.values.rbegin(), kernel_mast_hash.values.rend()};
}

std::vector<BFieldElement> RemovalRecordsIntegrityWitness::output() const {
  const Digest hash = input_utxos.hash();
  return {hash.values.begin(), hash.values.end()};
}

orvik_vm::vm::NonDeterminism RemovalRecordsIntegrityWitness::nondeterminism() const {
  const auto push_reversed = [](std::vector<BFieldElement>& tokens, const Digest& digest) {
    tokens.insert(tokens.end(), digest.values.rbegin(), digest.values.rend());
  };
  orvik_vm::vm::NonDeterminism nd;
  push_reversed(nd.individual_tokens, swbfa_hash);
  for (const auto& proof : membership_proofs) {
    // With the high limb first, the low one ends on top and is stored at the lower address. Index
    // 2^32 + 5 gives tokens 1 and 5; 5 lands at -3 and 1 at -2.
    nd.individual_tokens.push_back(BFieldElement(proof.aocl_leaf_index >> 32));
    nd.individual_tokens.push_back(BFieldElement(proof.aocl_leaf_index & 0xffff'ffff));
    push_reversed(nd.individual_tokens, proof.receiver_preimage);
    push_reversed(nd.individual_tokens, proof.sender_randomness);
  }
  // The order of blocks A, B and C, which take their paths from the front before the loop takes
  // the AOCL paths.
  for (const auto* path : {&mast_path_mutator_set_hash, &mast_path_inputs, &mast_path_coinbase}) {
    nd.digests.insert(nd.digests.end(), path->begin(), path->end());
  }
  for (const auto& proof : membership_proofs) {
    const auto& path = proof.aocl_membership_proof.authentication_path;
    nd.digests.insert(nd.digests.end(), path.begin(), path.end());
  }
  // main pushes 0 as the witness pointer, so the encoding must start at address 0.
  const std::vector<BFieldElement> words = lumera::math::encode(memory());
  for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(i)] = words[i];
  return nd;
}

Program RemovalRecordsIntegrityWitness::program() const {
  return proof_abstractions::oasm::program::program(RemovalRecordsIntegrity());
}

}  // namespace veltor_cash::protocol::consensus::transaction::validity::removal_records_integrity
