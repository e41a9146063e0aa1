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

// Reads `count` items by `item`, after a count that each item takes at least `min_bytes` of.
template <typename T, typename ItemReader>
Read<std::vector<T>> read_list(BinaryReader& r, size_t min_bytes, ItemReader item) {
  const auto count = r.len(min_bytes);
  if (!count) return tl::unexpected(count.error());
  std::vector<T> items;
  items.reserve(*count);
  for (size_t i = 0; i < *count; ++i) {
    auto value = item(r);
    if (!value) return tl::unexpected(std::move(value.error()));
    items.push_back(std::move(*value));
  }
  return items;
}

Read<BFieldElement> read_element(BinaryReader& r) { return BFieldElement::decode_binary(r); }
Read<Digest> read_digest(BinaryReader& r) { return lumera::tip5::decode_digest_binary(r); }

Read<mutator_set::RemovalRecord> read_removal_record(BinaryReader& r) {
  mutator_set::RemovalRecord record;
  const auto minimum = r.u128();
  if (!minimum) return tl::unexpected(minimum.error());
  record.absolute_indices.minimum = *minimum;
  for (uint32_t& distance : record.absolute_indices.distances) {
    const auto d = r.u32();
    if (!d) return tl::unexpected(d.error());
    distance = *d;
  }
  auto chunks = mutator_set::ChunkDictionary::decode_binary(r);
  if (!chunks) return tl::unexpected(std::move(chunks.error()));
  record.target_chunks = std::move(*chunks);
  return record;
}

Read<TransactionKernel> read_kernel(BinaryReader& r) {
  using veltor_cash::protocol::consensus::type_scripts::NativeCurrencyAmount;
  TransactionKernel kernel;
  auto inputs = read_list<mutator_set::RemovalRecord>(r, 204, read_removal_record);
  if (!inputs) return tl::unexpected(inputs.error());
  kernel.inputs = std::move(*inputs);
  auto outputs = read_list<mutator_set::AdditionRecord>(r, Digest::kBytes,
                                                        mutator_set::AdditionRecord::decode_binary);
  if (!outputs) return tl::unexpected(outputs.error());
  kernel.outputs = std::move(*outputs);
  auto announcements = read_list<transaction::Announcement>(
      r, 8, [](BinaryReader& in) -> Read<transaction::Announcement> {
        auto message = read_list<BFieldElement>(in, 8, read_element);
        if (!message) return tl::unexpected(message.error());
        return transaction::Announcement{std::move(*message)};
      });
  if (!announcements) return tl::unexpected(announcements.error());
  kernel.announcements = std::move(*announcements);
  const auto fee = NativeCurrencyAmount::decode_binary(r);
  if (!fee) return tl::unexpected(fee.error());
  kernel.fee = *fee;
  const auto has_coinbase = r.boolean();
  if (!has_coinbase) return tl::unexpected(has_coinbase.error());
  if (*has_coinbase) {
    const auto coinbase = NativeCurrencyAmount::decode_binary(r);
    if (!coinbase) return tl::unexpected(coinbase.error());
    kernel.coinbase = *coinbase;
  }
  const auto millis = r.u64();
  if (!millis) return tl::unexpected(millis.error());
  kernel.timestamp.millis = BFieldElement(*millis);
  const auto mutator_set_hash = read_digest(r);
  if (!mutator_set_hash) return tl::unexpected(mutator_set_hash.error());
  kernel.mutator_set_hash = *mutator_set_hash;
  const auto flag = r.boolean();
  if (!flag) return tl::unexpected(flag.error());
  kernel.flag = *flag;
  return kernel;
}

// A proof, and where its elements begin.
Read<VeltorProof> read_proof(BinaryReader& r, std::vector<size_t>& offsets) {
  auto elements = read_list<BFieldElement>(r, 8, read_element);
  if (!elements) return tl::unexpected(elements.error());
  offsets.push_back(r.position() - 8 * elements->size());
  return VeltorProof{{std::move(*elements)}};
}

Read<std::vector<VeltorProof>> read_proofs(BinaryReader& r, std::vector<size_t>& offsets) {
  return read_list<VeltorProof>(r, 8, [&](BinaryReader& in) { return read_proof(in, offsets); });
}

// The collection's fields in their binary order; `offsets` in verdict order.
Read<ProofCollection> read_proof_collection(BinaryReader& r, std::vector<size_t>& offsets) {
  ProofCollection c;
  std::vector<size_t> lock_offsets;
  std::vector<size_t> type_offsets;
  std::vector<size_t> validity_offsets;
  Read<void> ok;
  const auto proof = [&](VeltorProof& out) {
    if (!ok) return;
    auto p = read_proof(r, validity_offsets);
    if (!p)
      ok = tl::unexpected(p.error());
    else
      out = std::move(*p);
  };
  const auto proofs = [&](std::vector<VeltorProof>& out, std::vector<size_t>& at) {
    if (!ok) return;
    auto p = read_proofs(r, at);
    if (!p)
      ok = tl::unexpected(p.error());
    else
      out = std::move(*p);
  };
  const auto digests = [&](std::vector<Digest>& out) {
    if (!ok) return;
    auto d = read_list<Digest>(r, Digest::kBytes, read_digest);
    if (!d)
      ok = tl::unexpected(d.error());
    else
      out = std::move(*d);
  };
  const auto digest = [&](Digest& out) {
    if (!ok) return;
    auto d = read_digest(r);
    if (!d)
      ok = tl::unexpected(d.error());
    else
      out = *d;
  };
  proof(c.removal_records_integrity_proof);
  proof(c.collect_lock_scripts_proof);
  proofs(c.lock_script_proofs, lock_offsets);
  proof(c.kernel_to_outputs_proof);
  proof(c.collect_type_scripts_proof);
  proofs(c.type_script_proofs, type_offsets);
  digests(c.lock_script_hashes);
  digests(c.type_script_hashes);
  digest(c.kernel_mast_hash);
  digest(c.salted_inputs_hash);
  digest(c.salted_outputs_hash);
  digests(c.flag_bit_mast_path);
  if (!ok) return tl::unexpected(ok.error());
  // Binary order: RRI, CLS, lock scripts, K2O, CTS, type scripts.
  offsets = {validity_offsets[0], validity_offsets[1], validity_offsets[2], validity_offsets[3]};
  offsets.insert(offsets.end(), lock_offsets.begin(), lock_offsets.end());
  offsets.insert(offsets.end(), type_offsets.begin(), type_offsets.end());
  return c;
}

std::vector<BFieldElement> words(const std::vector<Digest>& digests) {
  std::vector<BFieldElement> out;
  for (const Digest& d : digests) out.insert(out.end(), d.values.begin(), d.values.end());
  return out;
}

Claim claim(const Digest& program_digest, std::vector<BFieldElement> input,
            std::vector<BFieldElement> output) {
  return {program_digest, 0, std::move(input), std::move(output)};
}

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
  if (*kind != static_cast<uint32_t>(Kind::kProofCollection)) {
    return tl::unexpected(std::string("the proof is not a proof collection"));
  }
  ProvenTransaction t{std::move(*kernel), {}, {}};
  auto proofs = read_proof_collection(r, t.proof_offsets);
  if (!proofs) return tl::unexpected(proofs.error().message);
  t.proofs = std::move(*proofs);
  if (r.remaining() != 0) {
    return tl::unexpected(fmt::format("{} bytes after the transaction", r.remaining()));
  }
  return t;
}

std::vector<ProofVerdict> verify_proof_collection(const ProofCollection& c) {
  namespace boundary = veltor_cash::protocol::proof_abstractions::oasm::boundary;
  const auto kernel_input = boundary::digest_to_standard_input(c.kernel_mast_hash);
  const auto inputs_input = boundary::digest_to_standard_input(c.salted_inputs_hash);
  auto both_input = inputs_input;
  const auto outputs_input = boundary::digest_to_standard_input(c.salted_outputs_hash);
  both_input.insert(both_input.end(), outputs_input.begin(), outputs_input.end());
  const auto hash_words = [](const Digest& d) {
    return std::vector<BFieldElement>(d.values.begin(), d.values.end());
  };
  struct Job {
    std::string name;
    const VeltorProof* proof;
    Claim claim;
  };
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
  for (size_t i = 0; i < c.lock_script_proofs.size(); ++i) {
    const Digest digest = i < c.lock_script_hashes.size() ? c.lock_script_hashes[i] : Digest{};
    jobs.push_back({fmt::format("lock script {}", i), &c.lock_script_proofs[i],
                    claim(digest, kernel_input, {})});
  }
  for (size_t i = 0; i < c.type_script_proofs.size(); ++i) {
    const Digest digest = i < c.type_script_hashes.size() ? c.type_script_hashes[i] : Digest{};
    jobs.push_back({fmt::format("type script {}", i), &c.type_script_proofs[i],
                    claim(digest, type_input, {})});
  }
  std::vector<ProofVerdict> verdicts;
  for (const Job& job : jobs) {
    const auto verdict = orvik_vm::testing::verifier::verify(job.claim, job.proof->proof);
    verdicts.push_back({job.name, verdict ? std::string() : verdict.error()});
  }
  return verdicts;
}

}  // namespace veltor_native::simple_transaction_builder::testing
