/*
 * Generates the program that recomputes the kernel's output commitments from salted UTXOs, and
 * supplies its witness. The loop hashes each UTXO, combines the digest with its sender randomness
 * and receiver digest, and stores the commitment in a new list. The main block hashes that list as
 * a Merkle leaf, verifies it against the kernel hash read at the start, and then hashes and
 * outputs the salted UTXOs. The kernel itself stays out of memory: the program meets it through
 * its MAST hash and an authentication path.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/kernel_to_outputs.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"
#include "oasm_lib/hashing/merkle_verify.h"
#include "oasm_lib/list/get.h"
#include "oasm_lib/list/new.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "oasm_lib/veltor/mutator_set/commit.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/error_ids.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_records.h"

namespace veltor_cash::protocol::consensus::transaction::validity::kernel_to_outputs {

namespace {

namespace boundary = proof_abstractions::oasm::boundary;
using transaction_kernel::KernelField;

// The whole own code: the main block, then the commitment loop. Arguments in order: the witness
// address; the integrity check; the fields output_utxos, utxos, sender_randomnesses,
// receiver_digests; 6; utxos; 1000272; the list constructor; the loop (call); -5; 5; the
// hasher; the MAST height and the outputs leaf index; the Merkle verifier; 5; 1000271; the
// hasher; 5; the loop (definition); 5; 10; the list getter; the hasher; the commitment; the
// UTXO size bound; 1000270.
constexpr oasm_lib::assembly::Template<29> kProgram(
    " read_io  5  push {}  dup  0  call {}  pop  1  dup  0 {}  dup  0 {}  addi  1  dup  2 {}"
    "  dup  3 {}  read_mem  1  addi {}  swap  1  dup  0  dup  5 {}  read_mem  1  pop  1  dup  1"
    "  eq  assert  error_id {}  call {}  write_mem  1  swap  1  push  0  dup  5  place  6  call {}"
    "  pop  1  push {}  mul  addi  -1  add  dup  0  read_mem  1  pop  1  push {}  mul  addi  1"
    "  call {}  dup  15  dup  15  dup  15  dup  15  dup  15  push {}  push {}  dup  11  dup  11"
    "  dup  11  dup  11  dup  11  call {}  pop  5  pop  2  swap  1  push  -1  mul  add  addi {}"
    "  swap  1  addi  -1  read_mem  1  place  2  dup  1  eq  assert  error_id {}  swap  1  addi  2"
    "  swap  1  call {}  write_io {}  pop  5  pop  1  halt {}:  dup  1  dup  1  eq  skiz  return"
    "  dup  3  read_mem {}  addi {}  swap  9  pop  1  dup  9  dup  6  call {}  dup  15  read_mem  1"
    "  addi  2  swap  1  call {}  call {}  dup  7  write_mem  5  swap  3  pop  1  dup  5  read_mem"
    "  1  push {}  dup  2  lt  assert  error_id {}  addi  2  add  swap  6  pop  1  addi  1"
    "  recurse ");

// A tree of height 3 has eight leaves; the outputs' leaf index must be below that.
constexpr uint64_t kMastHeight = 3;

}  // namespace

LibraryAndCode KernelToOutputs::library_and_code() const {
  using oasm_lib::assembly::fill;
  using oasm_lib::assembly::parse;
  using oasm_lib::data_type::DataType;
  using oasm_lib::structure::oasm_object::OasmObject;
  namespace error_ids = proof_abstractions::oasm::error_ids;
  namespace memory_layout = proof_abstractions::oasm::memory_layout;
  namespace memory_records = proof_abstractions::oasm::memory_records;

  oasm_lib::library::Library library;
  const std::string list_new = library.import(oasm_lib::list::New());
  const std::string list_get = library.import(oasm_lib::list::Get(DataType::Digest()));
  const std::string commit = library.import(oasm_lib::veltor::mutator_set::Commit());
  const std::string hash_varlen = library.import(oasm_lib::hashing::algebraic_hasher::HashVarlen());
  const std::string merkle_verify = library.import(oasm_lib::hashing::MerkleVerify());

  // The field accessors and the integrity check are derived from this same record, so the offsets
  // the program uses are those of the layout it has checked.
  const auto& memory = memory_records::kernel_to_outputs_witness_memory();
  const auto field_output_utxos = memory.get_field("output_utxos");
  const auto field_sender_randomnesses = memory.get_field("sender_randomnesses");
  const auto field_receiver_digests = memory.get_field("receiver_digests");
  const auto field_utxos = memory_layout::salted_utxos().get_field("utxos");

  const std::string integrity = library.import(
      oasm_lib::structure::verify_nd_si_integrity::VerifyNdSiIntegrity(OasmObject::record(memory)));

  constexpr uint64_t kDigestLen = Digest::kLen;
  // Holes are filled by position. The loop leaves its write cursor behind the last commitment, so
  // -5 * N - 1 leads back to the list's length word, and the leaf hashed is 5 * N + 1 words: 11
  // for two outputs. The later addi 5 completes the walked UTXO length with three salt words, the
  // list's size indicator and its count; the sum must equal the stored size. In the loop, reading
  // a receiver digest moves its cursor down by 5, so addi 10 puts it on the last word of the next.
  const std::string own =
      fill(kProgram, BFieldElement(0), integrity, field_output_utxos, field_utxos,
           field_sender_randomnesses, field_receiver_digests, 6, field_utxos,
           error_ids::kKernelToOutputsFirst + 2, list_new, kLoopLabel, -5, kDigestLen, hash_varlen,
           kMastHeight, static_cast<size_t>(KernelField::kOutputs), merkle_verify, kDigestLen,
           error_ids::kKernelToOutputsFirst + 1, hash_varlen, kDigestLen, kLoopLabel, kDigestLen,
           2 * kDigestLen, list_get, hash_varlen, commit, kMaxUtxoSize,
           error_ids::kKernelToOutputsFirst);
  return proof_abstractions::oasm::program::link_imports(std::move(library), parse(own));
}

std::vector<BFieldElement> KernelToOutputsWitness::standard_input() const {
  return boundary::digest_to_standard_input(kernel.mast_hash());
}

std::vector<BFieldElement> KernelToOutputsWitness::output() const {
  const Digest hash = output_utxos.hash();
  // Element 0 first, unlike standard_input(), because write_io emits the top of the stack first
  // and the hasher leaves element 0 there.
  return {hash.values.begin(), hash.values.end()};
}

orvik_vm::vm::NonDeterminism KernelToOutputsWitness::nondeterminism() const {
  // The kernel is left out of this record, which has to match the layout that library_and_code()
  // takes its fields from.
  orvik_vm::vm::NonDeterminism nd = boundary::record_in_ram(lumera::math::encode(
      KernelToOutputsWitnessMemory{output_utxos, sender_randomnesses, receiver_digests}));
  // Must be the path of the same leaf whose index is written into the program; the path of another
  // leaf would not lead to the kernel's hash.
  nd.digests = kernel.mast_path(KernelField::kOutputs);
  return nd;
}

orvik_isa::program::Program KernelToOutputsWitness::program() const {
  return proof_abstractions::oasm::program::program(KernelToOutputs());
}

}  // namespace veltor_cash::protocol::consensus::transaction::validity::kernel_to_outputs
