/*
 * Fetches from the node what the selected UTXOs still need to become transaction inputs: a
 * membership proof for each, and the mutator set accumulator. The fetching functions make the
 * calls and hand the reply text to reading functions that touch no network and report failures as
 * plain text. Call errors pass through unchanged, while reading failures are wrapped as generic
 * errors. Proofs are requested one after another, and the first failure drops those already
 * gathered.
 */
#include "veltor_native/simple_transaction_builder/membership.h"

#include <utility>
#include <vector>

#include "lumera/binary.h"
#include "lumera/hex.h"
#include "veltor_native/rpc/node_calls.h"
#include "veltor_native/rpc/node_records.h"

namespace veltor_native::simple_transaction_builder {
namespace {

std::string hex_text(const lumera::BinaryWriter& w) { return "0x" + lumera::hex_encode(w.bytes()); }

std::string digest_hex(const lumera::tip5::Digest& digest) {
  lumera::BinaryWriter w;
  lumera::tip5::encode_digest_binary(digest, w);
  return hex_text(w);
}

// The proof text of a result: "msmpHex" when present, else "msmp_hex"; a string either way.
const lumera::Json* proof_text(const lumera::Json& result) {
  if (!result.is_object()) return nullptr;
  // The second name is tried only when the first is absent: a "msmpHex" that is present but null
  // gives no proof, even beside a usable "msmp_hex". The returned pointer refers into `result`.
  auto member = result.find("msmpHex");
  if (member == result.end()) member = result.find("msmp_hex");
  if (member == result.end() || !member->is_string()) return nullptr;
  return &*member;
}

}  // namespace

ProofRequest proof_request(const IncomingUtxo& input) {
  lumera::BinaryWriter utxo;
  input.utxo.encode_binary(utxo);
  lumera::BinaryWriter record;
  input.addition_record().encode_binary(record);
  // Filled by position with four strings, so a swap would still compile; the order must match the
  // fields of ProofRequest.
  return {hex_text(utxo), hex_text(record), digest_hex(input.sender_randomness),
          digest_hex(input.receiver_preimage)};
}

tl::expected<MsMembershipProof, std::string> read_membership_proof_result(
    std::string_view result_text) {
  const auto result = rpc::parse_reply(result_text);
  if (!result) return tl::unexpected("Invalid JSON from node: " + result.error());
  const lumera::Json* text = proof_text(*result);
  if (text == nullptr) return tl::unexpected(std::string("Node did not return msmp_hex"));
  // A view into the parsed reply, which must stay alive until the decoding is done. The loop
  // strips every leading prefix, so "0x0xab" is decoded as "ab".
  std::string_view hex = text->get_ref<const std::string&>();
  while (hex.starts_with("0x")) hex.remove_prefix(2);
  const auto bytes = lumera::hex_decode(hex);
  if (!bytes) return tl::unexpected("Invalid msmp_hex: " + bytes.error().message);
  auto proof = veltor_cash::util_types::mutator_set::deserialize_ms_membership_proof(*bytes);
  if (!proof) return tl::unexpected("Failed to deserialize msmp: " + proof.error().message);
  return *std::move(proof);
}

tl::expected<MutatorSetAccumulator, std::string> read_mutator_set_result(
    std::string_view result_text) {
  const auto result = rpc::parse_reply(result_text);
  if (!result) return tl::unexpected("Failed to parse archival response: " + result.error());
  // Stays a JSON null when the reply is no object or lacks the member, so the reader below judges
  // those cases as well and its message covers them.
  lumera::Json response = nullptr;
  if (result->is_object()) {
    if (const auto member = result->find("archival_mutator_set"); member != result->end()) {
      response = *member;
    }
  }
  auto read = rpc::read_get_archival_mutator_set_response(response);
  if (!read) {
    return tl::unexpected("Failed to deserialize GetArchivalMutatorSetResponse: " + read.error());
  }
  return std::move(read->archival_mutator_set);
}

tl::expected<TxInputList, error::Error> fetch_tx_inputs(
    const std::string& rpc_url, std::span<const IncomingUtxo> inputs,
    const LockScriptAndWitness& lock_script_and_witness, const rpc::ExchangeLimits& limits) {
  TxInputList tx_inputs;
  tx_inputs.reserve(inputs.size());
  for (const IncomingUtxo& input : inputs) {
    // Built anew for each input, since the proof depends on that UTXO's own record, randomness and
    // preimage.
    const ProofRequest request = proof_request(input);
    const rpc::Outcome reply = rpc::generate_utxo_with_proof(
        rpc_url, request.utxo_hex, request.addition_record_hex, request.sender_randomness_hex,
        request.receiver_preimage_hex, std::string(kProofMaxSearchDepth), limits);
    if (!reply) return tl::unexpected(reply.error());
    auto proof = read_membership_proof_result(*reply);
    if (!proof) return tl::unexpected(error::Error::generic(std::move(proof.error())));
    // Each input carries the same lock script and witness, because one key owns them all.
    // Appending in loop order keeps the inputs in the caller's order.
    tx_inputs.push_back({input.utxo, lock_script_and_witness, *std::move(proof)});
  }
  return tx_inputs;
}

tl::expected<MutatorSetAccumulator, error::Error> fetch_mutator_set(
    const std::string& rpc_url, const rpc::ExchangeLimits& limits) {
  const rpc::Outcome reply = rpc::get_archival_mutator_set(rpc_url, limits);
  if (!reply) return tl::unexpected(reply.error());
  auto accumulator = read_mutator_set_result(*reply);
  if (!accumulator) return tl::unexpected(error::Error::generic(std::move(accumulator.error())));
  return *std::move(accumulator);
}

}  // namespace veltor_native::simple_transaction_builder
