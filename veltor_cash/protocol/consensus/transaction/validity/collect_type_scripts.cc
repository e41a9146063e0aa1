/*
 * Generates a virtual-machine program as text, and the witness that feeds it. The generator fills
 * kBlock once, places it twice in kMain, for the inputs and then for the outputs, parses the
 * result and links in the library snippets it calls. At run time both passes append to one list in
 * memory that is seeded with the native currency and written out at the end. The witness methods
 * compute the same answer natively, so they must stay in step with the templates' read order,
 * write order and start address.
 */
#include "veltor_cash/protocol/consensus/transaction/validity/collect_type_scripts.h"

#include <string>

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/data_type/data_type.h"
#include "oasm_lib/hashing/algebraic_hasher/hash_varlen.h"
#include "oasm_lib/list/contains.h"
#include "oasm_lib/list/new.h"
#include "oasm_lib/list/push.h"
#include "oasm_lib/structure/verify_nd_si_integrity.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/error_ids.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_layout.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/memory_records.h"

namespace veltor_cash::protocol::consensus::transaction::validity::collect_type_scripts {

namespace {

namespace boundary = proof_abstractions::oasm::boundary;
namespace error_ids = proof_abstractions::oasm::error_ids;

// The block runs for both UTXO sets, so 1000512, 1000513 and 1000514 do not tell which set failed.
// The ids are written into the generated code, so renumbering them changes the program and its
// digest.
constexpr int64_t kEmptyList = error_ids::kCollectTypeScriptsFirst;  // 1000510
constexpr int64_t kNotNativeCurrencyFirst = error_ids::kCollectTypeScriptsFirst + 1;
constexpr int64_t kSaltedUtxosTooSmall = error_ids::kCollectTypeScriptsFirst + 2;
constexpr int64_t kSaltedUtxosHashMismatch = error_ids::kCollectTypeScriptsFirst + 3;
constexpr int64_t kTooManyUtxos = error_ids::kCollectTypeScriptsFirst + 4;
constexpr int64_t kTooManyCoins = error_ids::kCollectTypeScriptsFirst + 5;  // 1000515

// Checks one salted UTXO set against the next five standard-input words and collects its
// type-script hashes; entered with _ *w list *s n. Arguments: 1000512, the hasher, E, 1000513,
// F_utxos, the count bound, 1000514, U.
constexpr oasm_lib::assembly::Template<8> kBlock(
    " dup  1  swap  1  dup  0  push  2  lt  assert  error_id {}  call {}  read_io  5 {}"
    "  assert  error_id {} {}  read_mem  1  addi  2  push {}  dup  2  lt  assert  error_id {}"
    "  push  0  swap  1  call {}  pop_count  pop  3 ");

// The main code, then the subroutines U (per UTXO), C (per coin), D (append a digest) and W
// (write all digests). Arguments: the witness address, the integrity check, the list
// constructor, P, the list push, G_in, B, G_out, B, 1000510, 4, 5, P, E, 1000511, 5, W, U,
// F_coins, the count bound, 1000515, C, C, F_tsh, 4, 5, the list search, D, D, F_tsh, 4, 5, the
// list push, W, 4, 5, 6.
constexpr oasm_lib::assembly::Template<37> kMain(
    " push {}  dup  0  call {}  pop  1  call {}  dup  0 {}  call {}  dup  1 {} {}  dup  1 {} {}"
    "  read_mem  1  addi  2  swap  1  dup  0  push  0  lt  assert  error_id {}  dup  1  addi {}"
    "  read_mem {}  pop  1 {} {}  assert  error_id {}  push {}  mul  dup  1  add  call {}"
    "  pop  3  halt {}:  dup  2  dup  2  eq  skiz  return  dup  0  addi  1 {}  read_mem  1"
    "  addi  2  push {}  dup  2  lt  assert  error_id {}  push  0  swap  1  call {}  pop_count"
    "  pop  3  read_mem  1  addi  2  dup  1  pop_count  pop  1  add  swap  1  addi  1  swap  1"
    "  recurse {}:  dup  2  dup  2  eq  skiz  return  read_mem  1  addi  2  dup  7  dup  0  dup  2"
    " {}  addi {}  read_mem {}  pop  1  call {}  push  0  eq  skiz  call {}  dup  2  pop_count"
    "  pop  2  add  swap  1  addi  1  swap  1  recurse {}:  dup  1 {}  addi {}  read_mem {}"
    "  pop  1  call {}  push 2818229  return {}:  dup  1  dup  1  eq  skiz  return  dup  1  addi {}"
    "  read_mem {}  addi {}  swap  7  pop  1  write_io  5  recurse ");

// push d[4] … push d[0]: the digest on the stack, element 0 on top.
std::vector<LabelledInstruction> push_digest(const Digest& digest) {
  std::string text;
  // The condition tests i before decrementing it, so the unsigned index runs 4, 3, 2, 1, 0 and
  // stops before it could wrap. This gives the stack order that read_mem 5 leaves for a stored
  // digest, which the comparison and the list push rely on.
  for (size_t i = Digest::kLen; i-- > 0;) text += fmt::format("push {} ", digest.values[i]);
  return oasm_lib::assembly::parse(text);
}

}  // namespace

LibraryAndCode collect_type_scripts_code(const Digest& native_currency) {
  using oasm_lib::assembly::code;
  using oasm_lib::assembly::fill;
  using oasm_lib::assembly::parse;
  using oasm_lib::data_type::DataType;
  using oasm_lib::structure::oasm_object::OasmObject;
  namespace memory_layout = proof_abstractions::oasm::memory_layout;
  namespace memory_records = proof_abstractions::oasm::memory_records;

  oasm_lib::library::Library library;
  // The outputs are stored ahead of the inputs, so this accessor reads the outputs' size
  // indicator, checks that it is below 268435456 and steps over them. g_out starts at the record
  // itself.
  const auto g_in = CollectTypeScriptsWitness::get_field_with_size("salted_input_utxos");
  const auto g_out = CollectTypeScriptsWitness::get_field_with_size("salted_output_utxos");
  const auto f_utxos = memory_layout::salted_utxos().get_field("utxos");
  const auto f_coins = memory_layout::utxo().get_field("coins");
  // A coin's state lies before its type-script hash and varies in length, so this accessor reads
  // the state's size to find the hash. f_coins, in contrast, is a fixed step.
  const auto f_tsh = memory_layout::coin().get_field("type_script_hash");
  const std::string contains = library.import(oasm_lib::list::Contains(DataType::Digest()));
  const std::string list_new = library.import(oasm_lib::list::New());
  // C calls D when the search returns 0. This push consumes the list pointer, so D leaves a filler
  // word in its place; C's pop 2 then finds the same stack height on both paths and drops the word
  // unread.
  const std::string push = library.import(oasm_lib::list::Push(DataType::Digest()));
  const std::string hash_varlen = library.import(oasm_lib::hashing::algebraic_hasher::HashVarlen());
  const auto eq_digest =
      oasm_lib::data_type::compare_elem_of_stack_size(DataType::Digest().stack_size());
  // One copy of *s goes to the hasher with n; the other survives the comparison and leads to the
  // UTXO list. U then runs on count, 0, cursor, and the closing pop 3 removes those, so _ *w list
  // is back for the next use.
  const auto block = code(kBlock, kSaltedUtxosTooSmall, hash_varlen, eq_digest,
                          kSaltedUtxosHashMismatch, f_utxos, kMaxCount, kTooManyUtxos, kUtxoLabel);
  const auto p = push_digest(native_currency);
  const std::string integrity =
      library.import(oasm_lib::structure::verify_nd_si_integrity::VerifyNdSiIntegrity(
          OasmObject::record(memory_records::collect_type_scripts_witness())));

  // Holes are filled by position. The offsets 4, 5 and 6 belong together: read_mem 5 reads
  // downward from a digest's last word and stops one below its first, so addi 6 lands on the next
  // digest. W's end is first + 5 * length: for two digests at a, the cursor goes a, a + 5, a + 10
  // and stops.
  const std::string main =
      fill(kMain, BFieldElement(0), integrity, list_new, p, push, g_in, block, g_out, block,
           kEmptyList, 4, 5, p, eq_digest, kNotNativeCurrencyFirst, 5, kWriteAllLabel, kUtxoLabel,
           f_coins, kMaxCount, kTooManyCoins, kCoinLabel, kCoinLabel, f_tsh, 4, 5, contains,
           kPushDigestLabel, kPushDigestLabel, f_tsh, 4, 5, push, kWriteAllLabel, 4, 5, 6);
  // Moves the library out, so imports have to come before this. The imported bodies follow the own
  // code, which main's halt keeps from running into its subroutines.
  return proof_abstractions::oasm::program::link_imports(std::move(library), parse(main));
}

LibraryAndCode CollectTypeScripts::library_and_code() const {
  return collect_type_scripts_code(type_scripts::native_currency::NativeCurrency::hash());
}

std::vector<BFieldElement> CollectTypeScriptsWitness::standard_input() const {
  // The inputs' hash goes first because main runs the block on the inputs first.
  std::vector<BFieldElement> input = boundary::digest_to_standard_input(salted_input_utxos.hash());
  const auto outputs = boundary::digest_to_standard_input(salted_output_utxos.hash());
  input.insert(input.end(), outputs.begin(), outputs.end());
  return input;
}

std::vector<BFieldElement> CollectTypeScriptsWitness::output() const {
  std::vector<Utxo> utxos = salted_input_utxos.utxos;
  // Appending the outputs after the inputs repeats the program's walk, on which the first-seen
  // order depends.
  utxos.insert(utxos.end(), salted_output_utxos.utxos.begin(), salted_output_utxos.utxos.end());
  // Starts with the real native currency's hash even when no coin carries it, so the result
  // matches library_and_code(), not a program generated for another digest.
  const std::vector<Digest> hashes = Utxo::type_script_hashes(utxos);
  std::vector<BFieldElement> out;
  out.reserve(Digest::kLen * hashes.size());
  for (const Digest& d : hashes) out.insert(out.end(), d.values.begin(), d.values.end());
  return out;
}

orvik_vm::vm::NonDeterminism CollectTypeScriptsWitness::nondeterminism() const {
  return boundary::record_in_ram(lumera::math::encode(*this));
}

orvik_isa::program::Program CollectTypeScriptsWitness::program() const {
  return proof_abstractions::oasm::program::program(CollectTypeScripts());
}

std::vector<LabelledInstruction> CollectTypeScriptsWitness::get_field_with_size(
    std::string_view field_name) {
  return proof_abstractions::oasm::memory_records::collect_type_scripts_witness()
      .get_field_with_size(field_name);
}

}  // namespace veltor_cash::protocol::consensus::transaction::validity::collect_type_scripts
