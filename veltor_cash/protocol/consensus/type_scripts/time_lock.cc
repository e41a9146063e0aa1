/*
 * Builds the assembly program that checks the time locks on a transaction's inputs, and prepares
 * the secret input for a run of it. The program first ties the secret timestamp to the kernel hash
 * from standard input, then ties the UTXO encoding in RAM to the claimed input hash, and only then
 * loops over the UTXOs and their coins. library_and_code splices the linked library bodies into
 * the fixed text. TimeLockWitness::from gathers the host's data, and nondeterminism lays out
 * tokens, digests and RAM in the order and at the addresses which that text reads.
 */
#include "veltor_cash/protocol/consensus/type_scripts/time_lock.h"

#include <string>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"

namespace veltor_cash::protocol::consensus::type_scripts::time_lock {

namespace {

// The program text: the linked library bodies go at the first placeholder, the integrity
// check's entry label at the second. The blocks from encode_BField on are the text's own copies
// of library routines; they are not imported.
constexpr char kProgram[] = R"(call main halt
{}
main:
  call oasmlib_verifier_own_program_digest
  dup 4
  dup 4
  dup 4
  dup 4
  dup 4
  push -6
  write_mem 5
  pop 1
  hint self_digest = stack[0..5]
  call oasmlib_io_read_stdin___digest
  dup 4
  dup 4
  dup 4
  dup 4
  dup 4
  push -11
  write_mem 5
  pop 1
  hint tx_kernel_digest = stack[0..5]
  call oasmlib_io_read_stdin___digest
  dup 4
  dup 4
  dup 4
  dup 4
  dup 4
  push -16
  write_mem 5
  pop 1
  hint input_utxos_digest = stack[0..5]
  call oasmlib_io_read_stdin___digest
  hint _output_utxos_digest = stack[0..5]
  push 5
  hint leaf_index = stack[0]
  call oasmlib_io_read_secin___bfe
  dup 0
  push -17
  write_mem 1
  pop 1
  hint timestamp = stack[0]
  push -17
  read_mem 1
  pop 1
  call encode_BField
  call oasm_langs_hash_varlen
  hint leaf = stack[0..5]
  push 3
  hint tree_height = stack[0]
  push -7
  read_mem 5
  pop 1
  dup 5
  dup 13
  dup 12
  dup 12
  dup 12
  dup 12
  dup 12
  call oasmlib_hashing_merkle_verify
  call oasmlib_io_read_secin___bfe
  hint input_utxos_pointer = stack[0]
  dup 0
  call {}
  pop 1
  call oasmlib_io_read_secin___bfe
  split
  hint _output_utxos_pointer = stack[0..2]
  dup 2
  hint input_salted_utxos = stack[0]
  dup 0
  call oasm_langs_hash_varlen_boxed_value___SaltedUtxos
  hint input_salted_utxos_digest = stack[0..5]
  dup 4
  dup 4
  dup 4
  dup 4
  dup 4
  push -12
  read_mem 5
  pop 1
  call oasmlib_hashing_eq_digest
  assert
  dup 5
  addi 4
  hint input_utxos = stack[0]
  push 0
  hint i = stack[0]
  call _binop_Lt__LboolR_bool_32_while_loop
  pop 5
  pop 5
  pop 5
  pop 5
  pop 5
  pop 5
  pop 5
  pop 4
  return
_binop_Eq__LboolR_bool_49_then:
  pop 1
  dup 0
  addi 1
  hint state = stack[0]
  dup 0
  read_mem 1
  pop 1
  push 1
  eq
  assert
  dup 0
  push 0
  push 1
  mul
  push 1
  add
  push 00000000001073741824
  dup 1
  lt
  assert
  add
  read_mem 1
  pop 1
  hint release_date = stack[0]
  dup 0
  split
  push -17
  read_mem 1
  pop 1
  split
  swap 3
  swap 1
  swap 3
  swap 2
  call oasmlib_arithmetic_u64_lt
  assert
  pop 1
  pop 1
  push 0
  return
_binop_Eq__LboolR_bool_49_else:
  return
_binop_Lt__LboolR_bool_42_while_loop:
  dup 0
  dup 2
  read_mem 1
  pop 1
  swap 1
  lt
  push 0
  eq
  skiz
  return
  dup 1
  push 1
  add
  dup 1
  call oasm_langs_dynamic_list_element_finder
  pop 1
  addi 1
  hint coin = stack[0]
  dup 0
  read_mem 1
  push 00000000001073741824
  dup 2
  lt
  assert
  addi 2
  add
  push 4
  add
  read_mem 5
  pop 1
  push -2
  read_mem 5
  pop 1
  call oasmlib_hashing_eq_digest
  push 1
  swap 1
  skiz
  call _binop_Eq__LboolR_bool_49_then
  skiz
  call _binop_Eq__LboolR_bool_49_else
  dup 1
  push 1
  call oasmlib_arithmetic_u32_safeadd
  swap 2
  pop 1
  pop 1
  recurse
_binop_Lt__LboolR_bool_32_while_loop:
  dup 0
  dup 2
  read_mem 1
  pop 1
  swap 1
  lt
  push 0
  eq
  skiz
  return
  dup 1
  push 1
  add
  dup 1
  call oasm_langs_dynamic_list_element_finder
  pop 1
  addi 1
  addi 1
  hint coins = stack[0]
  push 0
  hint j = stack[0]
  call _binop_Lt__LboolR_bool_42_while_loop
  dup 2
  push 1
  call oasmlib_arithmetic_u32_safeadd
  swap 3
  pop 1
  pop 1
  pop 1
  recurse
encode_BField:
  call oasmlib_memory_dyn_malloc
  push 1
  swap 1
  write_mem 1
  write_mem 1
  push -2
  add
  return
oasm_langs_dynamic_list_element_finder:
  dup 0
  push 0
  eq
  skiz
  return
  swap 1
  read_mem 1
  push 00000000001073741824
  dup 2
  lt
  assert
  addi 2
  add
  swap 1
  addi -1
  recurse
oasm_langs_hash_varlen:
  read_mem 1
  push 2
  add
  swap 1
  call oasmlib_hashing_algebraic_hasher_hash_varlen
  return
oasm_langs_hash_varlen_boxed_value___SaltedUtxos:
  dup 0
  push 0
  addi 3
  swap 1
  addi 3
  swap 1
  dup 1
  read_mem 1
  pop 1
  push 00000000001073741824
  dup 1
  lt
  assert
  addi 1
  dup 2
  dup 1
  add
  swap 3
  pop 1
  add
  swap 1
  pop 1
  call oasmlib_hashing_algebraic_hasher_hash_varlen
  return
oasmlib_arithmetic_u32_safeadd:
  hint input_lhs: u32 = stack[0]
  hint input_rhs: u32 = stack[1]
  add
  dup 0
  split
  pop 1
  push 0
  eq
  assert
  return
oasmlib_arithmetic_u64_lt:
  hint lhs: u64 = stack[0..2]
  hint rhs: u64 = stack[2..4]
  swap 3
  swap 2
  dup 2
  dup 2
  lt
  swap 4
  lt
  swap 2
  eq
  mul
  add
  return
oasmlib_hashing_absorb_multiple:
  hint len: u32 = stack[0]
  hint _sequence: void_pointer = stack[1]
  dup 0
  push 10
  swap 1
  div_mod
  swap 1
  pop 1
  swap 1
  dup 1
  push -1
  mul
  dup 3
  add
  add
  swap 1
  swap 2
  push 0
  push 0
  push 0
  push 0
  swap 4
  call oasmlib_hashing_absorb_multiple_hash_all_full_chunks
  pop 5
  push -1
  add
  push 9
  dup 2
  push -1
  mul
  add
  call oasmlib_hashing_absorb_multiple_pad_varnum_zeros
  pop 1
  push 1
  swap 2
  dup 1
  add
  call oasmlib_hashing_absorb_multiple_read_remainder
  pop 2
  sponge_absorb
  return
oasmlib_hashing_absorb_multiple_hash_all_full_chunks:
  dup 5
  dup 1
  eq
  skiz
  return
  sponge_absorb_mem
  recurse
oasmlib_hashing_absorb_multiple_pad_varnum_zeros:
  dup 0
  push 0
  eq
  skiz
  return
  push 0
  swap 3
  swap 2
  swap 1
  push -1
  add
  recurse
oasmlib_hashing_absorb_multiple_read_remainder:
  dup 1
  dup 1
  eq
  skiz
  return
  read_mem 1
  swap 1
  swap 2
  swap 1
  recurse
oasmlib_hashing_algebraic_hasher_hash_varlen:
  hint length: u32 = stack[0]
  hint _addr: void_pointer = stack[1]
  sponge_init
  call oasmlib_hashing_absorb_multiple
  sponge_squeeze
  swap 5
  pop 1
  swap 5
  pop 1
  swap 5
  pop 1
  swap 5
  pop 1
  swap 5
  pop 1
  return
oasmlib_hashing_eq_digest:
  hint input_a4: digest = stack[0..5]
  hint input_b4: digest = stack[5..10]
  swap 6
  eq
  swap 6
  eq
  swap 6
  eq
  swap 6
  eq
  swap 2
  eq
  mul
  mul
  mul
  mul
  return
oasmlib_hashing_merkle_verify:
  hint leaf: digest = stack[0..5]
  hint leaf_index: u32 = stack[5]
  hint tree_height: u32 = stack[6]
  hint root: digest = stack[7..12]
  dup 6
  push 2
  pow
  dup 0
  dup 7
  lt
  assert
  dup 6
  add
  swap 6
  pop 1
  dup 6
  skiz
  call oasmlib_hashing_merkle_verify_tree_height_is_not_zero
  swap 2
  swap 4
  swap 6
  pop 1
  swap 2
  swap 4
  pop 1
  assert_vector
  pop 5
  return
oasmlib_hashing_merkle_verify_tree_height_is_not_zero:
  push 1
  swap 7
  pop 1
  call oasmlib_hashing_merkle_verify_traverse_tree
  return
oasmlib_hashing_merkle_verify_traverse_tree:
  merkle_step
  recurse_or_return
oasmlib_io_read_secin___bfe:
  divine 1
  return
oasmlib_io_read_stdin___digest:
  read_io 5
  return
oasmlib_memory_dyn_malloc:
  push -1
  read_mem 1
  pop 1
  dup 0
  push 0
  eq
  skiz
  call oasmlib_memory_dyn_malloc_initialize
  push 00000000002147483647
  dup 1
  lt
  assert
  dup 0
  push 1
  add
  push -1
  write_mem 1
  pop 1
  push 00000000004294967296
  mul
  return
oasmlib_memory_dyn_malloc_initialize:
  pop 1
  push 1
  return
oasmlib_verifier_own_program_digest:
  dup 15
  dup 15
  dup 15
  dup 15
  dup 15
  return
)";

}  // namespace

// A run compares each coin's type_script_hash with the program's own digest, so a change to the
// instructions also changes which coins count as time-locked. For a match, the state length must
// be 1 and the release date must be strictly below the timestamp, compared as two 32-bit halves.
// For example, 1699999999999 passes against 1700000000000: both have the high half 395, and the
// low halves 3487918079 and 3487918080 decide.
LibraryAndCode TimeLock::library_and_code() const {
  using oasm_lib::structure::oasm_object::OasmObject;
  using oasm_lib::structure::verify_nd_si_integrity::VerifyNdSiIntegrity;
  namespace memory_layout = proof_abstractions::oasm::memory_layout;

  oasm_lib::library::Library library;
  // The import has to come before the dependencies are listed below, because it is what puts the
  // check and its helpers into the library. It returns the entry label that main calls ahead of
  // the loops, which step through the lists by the size words found in RAM.
  const std::string integrity =
      library.import(VerifyNdSiIntegrity(OasmObject::record(memory_layout::salted_utxos())));
  std::string bodies;
  // The bodies keep the order in which the library lists them. That order is part of the program,
  // and so of its digest.
  for (const auto& body : library.all_external_dependencies()) {
    bodies += oasm_lib::assembly::render(body);
    // The space keeps the last token of one body apart from the label that opens the next.
    bodies += ' ';
  }
  // Placeholders are filled by position, so the bodies must come before the label. The bodies land
  // after halt and ahead of main, which means control reaches them only through a call.
  std::vector<LabelledInstruction> code = oasm_lib::assembly::code(kProgram, bodies, integrity);
  return {std::move(library), std::move(code)};
}

// The witness holds its own copies of the kernel and the inputs, so it does not depend on the
// lifetime of the arguments.
TimeLockWitness TimeLockWitness::from(
    const transaction::transaction_kernel::TransactionKernel& kernel,
    const transaction::SaltedUtxos& salted_input_utxos) {
  TimeLockWitness witness{salted_input_utxos, kernel, {}};
  const Digest& time_lock = TimeLock::hash();
  for (const transaction::Utxo& utxo : salted_input_utxos.utxos) {
    // Stays zero when no coin matches, so a 0 in the result can mean either no usable time lock or
    // a lock whose date is 0.
    proof_abstractions::timestamp::Timestamp release{};
    for (const transaction::Coin& coin : utxo.coins) {
      // The size test guards the read of state[0], which would be out of range for an empty state.
      // A time-lock coin of another size is passed over here, whereas the program fails its
      // assertion on it.
      if (coin.type_script_hash == time_lock && coin.state.size() == 1) {
        release.millis = coin.state[0];
        // Only the first match is recorded. The program itself checks all the time-lock coins of a
        // UTXO, so a later coin can still make the run fail.
        break;
      }
    }
    // Pushed for UTXOs without a time lock too, so that release_dates[i] belongs to utxos[i].
    witness.release_dates.push_back(release);
  }
  return witness;
}

orvik_vm::vm::NonDeterminism TimeLockWitness::nondeterminism() const {
  using lumera::math::BFieldElement;
  // The program expects three words of salt, then a size word at address 3, then the UTXO list
  // with its length at address 4. It hashes these words and asserts that the result equals the
  // input hash from standard input.
  const std::vector<BFieldElement> words = transaction::encode_salted_utxos(salted_input_utxos);
  orvik_vm::vm::NonDeterminism nd;
  // The order matters: each read of secret input takes the next token, first the timestamp, then
  // the pointer, then the word count.
  nd.individual_tokens = {kernel.timestamp.millis, BFieldElement(0), BFieldElement(words.size())};
  nd.digests = kernel.mast_path(transaction::transaction_kernel::KernelField::kTimestamp);
  // Word i must sit at address i because the pointer token is 0. The program's own data stays
  // clear of this range: its allocator hands out pages from address 4294967296 upwards, and its
  // static words lie at negative addresses.
  for (size_t i = 0; i < words.size(); ++i) nd.ram[BFieldElement(i)] = words[i];
  return nd;
}

}  // namespace veltor_cash::protocol::consensus::type_scripts::time_lock
