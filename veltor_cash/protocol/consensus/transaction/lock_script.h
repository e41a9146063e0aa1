// LockScript, the program whose successful run authorises spending an output, and
// LockScriptAndWitness, a lock script with the secret input that makes it run to its end;
// with the standard hash lock. Plain values; every function is pure and safe on any thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "orvik_isa/program/program.h"
#include "orvik_vm/vm/vm_state.h"

namespace veltor_cash::protocol::consensus::transaction {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using orvik_isa::program::Program;

struct LockScript {
  Program program;

  friend bool operator==(const LockScript&, const LockScript&) = default;

  // The program digest; a Utxo's lock_script_hash.
  [[nodiscard]] Digest hash() const { return program.hash(); }

  // The standard hash lock for `after_image` = (d0, ..., d4): the ten instructions
  //   divine 5, hash, push d4, push d3, push d2, push d1, push d0, assert_vector, read_io 5, halt.
  // It hashes five secret tokens together with the five zeros beneath them and halts only if
  // the digest is the after image; the five public-input elements it reads are left unchecked.
  // The tokens that open it for after_image = hash_pair(k, zero digest) are k4, k3, k2, k1, k0.
  [[nodiscard]] static LockScript standard_hash_lock_from_after_image(const Digest& after_image);
};

struct LockScriptAndWitness {
  Program program;
  // The initial memory of the run, as (address, value) pairs.
  std::vector<std::pair<BFieldElement, BFieldElement>> witness_memory;
  // The secret tokens that the program's divine instructions read, front first.
  std::vector<BFieldElement> witness_tokens;
  // The secret digests, front first.
  std::vector<Digest> witness_digests;

  friend bool operator==(const LockScriptAndWitness&, const LockScriptAndWitness&) = default;

  // The run's secret input: tokens, digests and the memory pairs (a later pair for the same
  // address wins).
  [[nodiscard]] orvik_vm::vm::NonDeterminism nondeterminism() const;

  // Compact binary form, fields in order: the program's compact binary form; the pair count
  // (u64) and per pair address and value (u64 each); the token count (u64) and the tokens
  // (u64 each); the digest count (u64) and the digests (40 bytes each).
  void encode_binary(lumera::BinaryWriter& w) const;
};

// The compact binary form of `lock_script_and_witness`.
[[nodiscard]] std::vector<uint8_t> serialize_lock_script_and_witness_binary(
    const LockScriptAndWitness& lock_script_and_witness);

}  // namespace veltor_cash::protocol::consensus::transaction
