/*
 * Generates the program that publishes the inputs' lock-script hashes, and derives from a witness
 * what a run of it needs and should print. library_and_code fills the template with field
 * accessors and imported snippets, and program() wraps the result. On the host side,
 * nondeterminism() places the witness where the program looks for it, standard_input() gives the
 * hash it must match, and output() computes the expected listing. The template, the record
 * encoding and these methods have to agree on addresses and element order.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/collect_lock_scripts.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/error_ids.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_records.h"

namespace veltor_cash::protocol::consensus::transaction::validity::collect_lock_scripts {

namespace {

namespace boundary = proof_abstractions::oasm::boundary;

// The program: the entry code checks the witness and the hash of the salted inputs, then the
// loop writes each UTXO's lock-script hash.
// Arguments: the witness address, the integrity check, F1, the hasher, E, F2, the loop label
// (call), the loop label (definition), F3, 4, 5, the size bound, its error id.
constexpr oasm_lib::assembly::Template<13> kMain(
    " push {}  dup  0  call {}  dup  1 {}  dup  1  swap  1  call {}  read_io  5 {}  assert {}"
    "  read_mem  1  addi  2  push  0  swap  1  call {}  pop  5  halt {}:  dup  2  dup  2  eq  skiz"
    "  return  dup  0  addi  1 {}  addi {}  read_mem {}  pop  1  write_io  5  read_mem  1  addi  2"
    "  push {}  dup  2  lt  assert  error_id {}  add  swap  1  addi  1  swap  1  recurse ");

}  // namespace

LibraryAndCode CollectLockScripts::library_and_code() const {
  using oasm_lib::assembly::fill;
  using oasm_lib::assembly::parse;
  using oasm_lib::structure::oasm_object::OasmObject;
  namespace memory_layout = proof_abstractions::oasm::memory_layout;
  namespace memory_records = proof_abstractions::oasm::memory_records;

  oasm_lib::library::Library library;
  // The size comes along because the hash snippet takes a pointer and a length. The accessor also
  // asserts that the size is below 2^28.
  const auto f1 =
      memory_records::collect_lock_scripts_witness().get_field_with_size("salted_input_utxos");
  // The three salt elements and the list's size indicator come first, so this accessor is just an
  // addition of 4.
  const auto f2 = memory_layout::salted_utxos().get_field("utxos");
  // The coins lie in front of the lock-script hash, so the accessor reads their size and steps
  // over them.
  const auto f3 = memory_layout::utxo().get_field("lock_script_hash");
  const std::string hash_varlen = library.import(oasm_lib::hashing::algebraic_hasher::HashVarlen());
  const std::string integrity =
      library.import(oasm_lib::structure::verify_nd_si_integrity::VerifyNdSiIntegrity(
          OasmObject::record(memory_records::collect_lock_scripts_witness())));
  // Inline code and not a call: it multiplies five equality results into the single word that the
  // template's assert consumes.
  const auto eq_digest = oasm_lib::data_type::compare_elem_of_stack_size(
      oasm_lib::data_type::DataType::Digest().stack_size());

  // The record starts at address 0, so the UTXO count is at 5 and the first UTXO's size indicator
  // at 6. For an input without coins that indicator is 7: its hash lies at 9..13, and the loop
  // moves on to 6 + 1 + 7 = 14.
  const std::string main = fill(kMain, BFieldElement(0), integrity, f1, hash_varlen, eq_digest, f2,
                                kLoopLabel, kLoopLabel, f3, 4, 5, kMaxUtxoSize,
                                proof_abstractions::oasm::error_ids::kCollectLockScripts);
  return proof_abstractions::oasm::program::link_imports(std::move(library), parse(main));
}

std::vector<BFieldElement> CollectLockScriptsWitness::standard_input() const {
  // Element 4 is read first and ends up deepest, so element 0 lies on top, as in the digest it is
  // compared with.
  return boundary::digest_to_standard_input(salted_input_utxos.hash());
}

std::vector<BFieldElement> CollectLockScriptsWitness::output() const {
  std::vector<BFieldElement> out;
  out.reserve(Digest::kLen * salted_input_utxos.utxos.size());
  // Repeated lock scripts are listed again for each input, as the program does.
  for (const Utxo& utxo : salted_input_utxos.utxos) {
    out.insert(out.end(), utxo.lock_script_hash.values.begin(), utxo.lock_script_hash.values.end());
  }
  return out;
}

orvik_vm::vm::NonDeterminism CollectLockScriptsWitness::nondeterminism() const {
  // The start address must match the 0 that library_and_code pushes as the witness address.
  return boundary::record_in_ram(lumera::math::encode(*this));
}

orvik_isa::program::Program CollectLockScriptsWitness::program() const {
  return proof_abstractions::oasm::program::program(CollectLockScripts());
}

}  // namespace veltor_cash::protocol::consensus::transaction::validity::collect_lock_scripts
