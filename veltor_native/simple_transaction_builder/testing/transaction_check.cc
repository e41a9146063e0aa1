/*
 * Decodes a binary transaction into its kernel and proof collection, and runs a verifier over the
 * proofs of such a collection. The readers share one BinaryReader that moves forward through the
 * bytes, so the order of the reads is the format. Struct readers chain their fields through
 * FieldReader and look at its status once, at the end; failures travel up as BinaryError and turn
 * into text in the public function. Verification needs no bytes: it rebuilds each claim from the
 * collection's hashes and the program digests, and lists its verdicts in the order in which the
 * reader stores the proof offsets.
 */
#include "veltor_native/simple_transaction_builder/testing/transaction_check.h"

#include <fmt/format.h>

#include <utility>

#include "lumera/binary.h"
#include "orvik_vm/proof/claim.h"
#include "orvik_vm/testing/verifier/verifier.h"
#include "veltor_cash/protocol/consensus/transaction/transaction_proof.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_lock_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/collect_type_scripts.h"
#include "veltor_cash/protocol/consensus/transaction/validity/kernel_to_outputs.h"
#include "veltor_cash/protocol/consensus/transaction/validity/removal_records_integrity.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/boundary.h"
#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

namespace veltor_native::simple_transaction_builder::testing {
namespace {

namespace transaction = veltor_cash::protocol::consensus::transaction;
namespace validity = transaction::validity;
namespace mutator_set = veltor_cash::util_types::mutator_set;
using lumera::BinaryError;
using lumera::BinaryReader;
using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using orvik_vm::proof::Claim;
using validity::veltor_proof::VeltorProof;

template <typename T>
using Read = tl::expected<T, BinaryError>;

// Fields read one after the other; after the first failure nothing more is read, and `status`
// holds that failure.
struct FieldReader {
  // Held by reference, so the caller's reader moves on with each field.
  BinaryReader& r;
  Read<void> status{};

  // `out` changes only on success; after a failure it keeps the value it had before the call.
  template <typename T, typename ValueReader>
  void read(T& out, ValueReader value_reader) {
    if (!status) return;
    auto value = value_reader(r);
    if (value) {
      out = std::move(*value);
    } else {
      status = tl::unexpected(std::move(value.error()));
    }
  }
};

// A reader of a list: its count, of items that each take at least `min_bytes`, then the items.
template <typename T, typename ItemReader>
auto list_of(size_t min_bytes, ItemReader item) {
  // The captures are copies, so the returned reader may outlive this call. A copied item reader
  // that itself holds a reference still refers to the same object, which proof_at relies on.
  return [=](BinaryReader& r) -> Read<std::vector<T>> {
    const auto count = r.len(min_bytes);
    if (!count) return tl::unexpected(count.error());
    std::vector<T> items;
    items.reserve(*count);
    for (size_t i = 0; i < *count; ++i) {
      auto value = item(r);
      // One bad item discards the items already read; the caller gets the error, not a partial
      // list.
      if (!value) return tl::unexpected(std::move(value.error()));
      items.push_back(std::move(*value));
    }
    return items;
  };
}

Read<BFieldElement> read_element(BinaryReader& r) { return BFieldElement::decode_binary(r); }
Read<Digest> read_digest(BinaryReader& r) { return lumera::tip5::decode_digest_binary(r); }
Read<bool> read_bool(BinaryReader& r) { return r.boolean(); }
const auto read_digests = list_of<Digest>(Digest::kBytes, read_digest);

Read<mutator_set::RemovalRecord> read_removal_record(BinaryReader& r) {
  mutator_set::RemovalRecord record;
  FieldReader f{r};
  f.read(record.absolute_indices.minimum, [](BinaryReader& in) { return in.u128(); });
  // No count precedes the distances: the loop reads as many as a fresh record holds. With 16 bytes
  // for the minimum and 4 for each distance, 196 bytes of indices mean (196 - 16) / 4 = 45
  // distances. After a failed read the remaining rounds do nothing.
  for (uint32_t& distance : record.absolute_indices.distances) {
    f.read(distance, [](BinaryReader& in) { return in.u32(); });
  }
  f.read(record.target_chunks, mutator_set::ChunkDictionary::decode_binary);
  if (!f.status) return tl::unexpected(f.status.error());
  return record;
}

Read<transaction::Announcement> read_announcement(BinaryReader& r) {
  // An element takes 8 bytes, and so does the count before the list. That is why read_kernel gives
  // 8 as the least size of an announcement: an empty message is its count alone.
  auto message = list_of<BFieldElement>(8, read_element)(r);
  if (!message) return tl::unexpected(message.error());
  return transaction::Announcement{std::move(*message)};
}

Read<TransactionKernel> read_kernel(BinaryReader& r) {
  using veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount;
  // An input takes its 196 bytes of indices and the chunk count at least.
  constexpr size_t kMinRemovalRecordBytes = 196 + 8;
  TransactionKernel kernel;
  FieldReader f{r};
  f.read(kernel.inputs,
         list_of<mutator_set::RemovalRecord>(kMinRemovalRecordBytes, read_removal_record));
  f.read(kernel.outputs, list_of<mutator_set::AdditionRecord>(
                             Digest::kBytes, mutator_set::AdditionRecord::decode_binary));
  f.read(kernel.announcements, list_of<transaction::Announcement>(8, read_announcement));
  f.read(kernel.fee, NativeCurrencyAmount::decode_binary);
  // Starts as false because a failed read leaves it untouched, and the `if` below tests it even
  // then. When the flag is false no amount follows in the bytes, and the coinbase stays as the
  // fresh kernel has it.
  bool has_coinbase = false;
  f.read(has_coinbase, read_bool);
  if (has_coinbase) f.read(kernel.coinbase, NativeCurrencyAmount::decode_binary);
  f.read(kernel.timestamp.millis, read_element);
  f.read(kernel.mutator_set_hash, read_digest);
  f.read(kernel.flag, read_bool);
  if (!f.status) return tl::unexpected(f.status.error());
  return kernel;
}

// The collection's fields in their binary order; `offsets`, where each proof's elements
// begin, in verdict order.
Read<ProofCollection> read_proof_collection(BinaryReader& r, std::vector<size_t>& offsets) {
  // validity[i]: validity program i in binary order (RRI, CLS, K2O, CTS).
  std::vector<size_t> validity;
  // Kept apart from `validity` because the binary form puts the lock script proofs between the
  // second and third validity proofs, while the verdicts put them after the fourth.
  std::vector<size_t> lock_scripts;
  std::vector<size_t> type_scripts;
  // The reader it makes refers to the vector, not to a copy, so the vectors must outlive the reads
  // below. Within list_of each proof appends its own offset to the same vector.
  const auto proof_at = [](std::vector<size_t>& at) {
    return [&at](BinaryReader& in) -> Read<VeltorProof> {
      auto elements = list_of<BFieldElement>(8, read_element)(in);
      if (!elements) return tl::unexpected(elements.error());
      // By now the position is past the last element, so the start is found by going back 8 bytes
      // per element. With the count at byte 100 and three elements, the position is 132 and the
      // offset 132 - 24 = 108. An empty proof gets the position just after its count.
      at.push_back(in.position() - 8 * elements->size());
      return VeltorProof{{std::move(*elements)}};
    };
  };
  ProofCollection c;
  FieldReader f{r};
  f.read(c.removal_records_integrity_proof, proof_at(validity));
  f.read(c.collect_lock_scripts_proof, proof_at(validity));
  f.read(c.lock_script_proofs, list_of<VeltorProof>(8, proof_at(lock_scripts)));
  f.read(c.kernel_to_outputs_proof, proof_at(validity));
  f.read(c.collect_type_scripts_proof, proof_at(validity));
  f.read(c.type_script_proofs, list_of<VeltorProof>(8, proof_at(type_scripts)));
  f.read(c.lock_script_hashes, read_digests);
  f.read(c.type_script_hashes, read_digests);
  f.read(c.kernel_mast_hash, read_digest);
  f.read(c.salted_inputs_hash, read_digest);
  f.read(c.salted_outputs_hash, read_digest);
  f.read(c.flag_bit_mast_path, read_digests);
  if (!f.status) return tl::unexpected(f.status.error());
  // Set only once all fields have been read, so a failure leaves the caller's vector alone. For
  // one lock script and two type scripts, the reading order RRI, CLS, lock 0, K2O, CTS, type 0,
  // type 1 becomes RRI, CLS, K2O, CTS, lock 0, type 0, type 1.
  offsets = validity;
  offsets.insert(offsets.end(), lock_scripts.begin(), lock_scripts.end());
  offsets.insert(offsets.end(), type_scripts.begin(), type_scripts.end());
  return c;
}

// Flattens the digests in list order with no count or separator between them; an empty list gives
// an empty claim output.
std::vector<BFieldElement> words(const std::vector<Digest>& digests) {
  std::vector<BFieldElement> out;
  for (const Digest& d : digests) out.insert(out.end(), d.values.begin(), d.values.end());
  return out;
}

Claim claim(const Digest& program_digest, std::vector<BFieldElement> input,
            std::vector<BFieldElement> output) {
  return {program_digest, 0, std::move(input), std::move(output)};
}

// The digest comes from hashing the program built here, so a collection cannot choose which
// validity program its proof is checked against.
template <typename Code>
Digest program_digest(const Code& code) {
  return veltor_cash::protocol::proof_abstractions::oasm::program::program(code).hash();
}

}  // namespace

tl::expected<ProvenTransaction, std::string> read_proven_transaction(
    std::span<const uint8_t> bytes) {
  BinaryReader r(bytes);
  auto kernel = read_kernel(r);
  if (!kernel) return tl::unexpected(kernel.error().message);
  const auto kind = r.u32();
  if (!kind) return tl::unexpected(kind.error().message);
  using Kind = transaction::transaction_proof::TransactionProof::Kind;
  // Checked before anything of the proof is read, because read_proof_collection would take the
  // bytes of another kind for its own fields.
  if (*kind != static_cast<uint32_t>(Kind::kProofCollection)) {
    return tl::unexpected(std::string("the proof is not a proof collection"));
  }
  ProvenTransaction t{std::move(*kernel), {}, {}};
  auto proofs = read_proof_collection(r, t.proof_offsets);
  if (!proofs) return tl::unexpected(proofs.error().message);
  t.proofs = std::move(*proofs);
  // The bytes must hold one transaction and nothing else; a single leftover byte is an error even
  // when everything before it decoded.
  if (r.remaining() != 0) {
    return tl::unexpected(fmt::format("{} bytes after the transaction", r.remaining()));
  }
  return t;
}

std::vector<ProofVerdict> verify_proof_collection(const ProofCollection& c) {
  namespace boundary = veltor_cash::protocol::proof_abstractions::oasm::boundary;
  const auto kernel_input = boundary::digest_to_standard_input(c.kernel_mast_hash);
  const auto inputs_input = boundary::digest_to_standard_input(c.salted_inputs_hash);
  // CollectTypeScripts takes both salted hashes as one input, the inputs' hash first; swapping
  // them would change the claim.
  auto both_input = inputs_input;
  const auto outputs_input = boundary::digest_to_standard_input(c.salted_outputs_hash);
  both_input.insert(both_input.end(), outputs_input.begin(), outputs_input.end());
  const auto hash_words = [](const Digest& d) {
    return std::vector<BFieldElement>(d.values.begin(), d.values.end());
  };
  struct Job {
    std::string name;
    // Points into `c`, which outlives the jobs; the claim is held by value.
    const VeltorProof* proof;
    Claim claim;
  };
  // The claims are linked through the hashes: the salted inputs hash is the output of
  // RemovalRecordsIntegrity and the input of CollectLockScripts, and the script hashes that the
  // collectors output are the program digests of the script claims below. One changed hash
  // therefore alters several claims.
  std::vector<Job> jobs = {
      {"RemovalRecordsIntegrity", &c.removal_records_integrity_proof,
       claim(program_digest(validity::removal_records_integrity::RemovalRecordsIntegrity()),
             kernel_input, hash_words(c.salted_inputs_hash))},
      {"CollectLockScripts", &c.collect_lock_scripts_proof,
       claim(program_digest(validity::collect_lock_scripts::CollectLockScripts()), inputs_input,
             words(c.lock_script_hashes))},
      {"KernelToOutputs", &c.kernel_to_outputs_proof,
       claim(program_digest(validity::kernel_to_outputs::KernelToOutputs()), kernel_input,
             hash_words(c.salted_outputs_hash))},
      {"CollectTypeScripts", &c.collect_type_scripts_proof,
       claim(program_digest(validity::collect_type_scripts::CollectTypeScripts()), both_input,
             words(c.type_script_hashes))},
  };
  const auto type_input = boundary::type_script_standard_input(
      c.kernel_mast_hash, c.salted_inputs_hash, c.salted_outputs_hash);
  // Runs over the proofs, not the hashes, so that each proof gets a verdict. A proof with no hash
  // at its index is checked under a default Digest instead of reading past the list. Lock scripts
  // see the kernel hash alone and output nothing.
  for (size_t i = 0; i < c.lock_script_proofs.size(); ++i) {
    const Digest digest = i < c.lock_script_hashes.size() ? c.lock_script_hashes[i] : Digest{};
    jobs.push_back({fmt::format("lock script {}", i), &c.lock_script_proofs[i],
                    claim(digest, kernel_input, {})});
  }
  // Pairs proofs with hashes by index as above, but type scripts take an input made from all three
  // hashes.
  for (size_t i = 0; i < c.type_script_proofs.size(); ++i) {
    const Digest digest = i < c.type_script_hashes.size() ? c.type_script_hashes[i] : Digest{};
    jobs.push_back({fmt::format("type script {}", i), &c.type_script_proofs[i],
                    claim(digest, type_input, {})});
  }
  std::vector<ProofVerdict> verdicts;
  // A rejection does not end the loop, so verdict i is about the proof at offset i of a
  // transaction read by read_proven_transaction.
  for (const Job& job : jobs) {
    const auto verdict = orvik_vm::testing::verifier::verify(job.claim, job.proof->proof);
    verdicts.push_back({job.name, verdict ? std::string() : verdict.error()});
  }
  return verdicts;
}

}  // namespace veltor_native::simple_transaction_builder::testing
