/*
 * Turns a transaction kernel into the eight leaf encodings of its MAST, derives root and paths
 * from the tree, and writes the kernel as bytes by a separate route. The leaf encodings are kept
 * in a cache inside the kernel, which copies take along once it is filled.
 */
#include "veltor_cash/protocol/consensus/transaction/transaction_kernel.h"

#include "lumera/math/b_field_codec.h"
#include "lumera/panic.h"
#include "veltor_cash/protocol/proof_abstractions/mast_hash.h"

namespace veltor_cash::protocol::consensus::transaction::transaction_kernel {

namespace mast_hash = proof_abstractions::mast_hash;
using lumera::math::encode;

// An unfilled source leaves this cache empty, to be filled on demand. The flag is stored with
// release order after the leaves, so a reader that loads it with acquire order and sees true also
// sees the leaves.
KernelLeafCache::KernelLeafCache(const KernelLeafCache& other) {
  if (other.filled()) {
    leaves_ = other.leaves_;
    filled_.store(true, std::memory_order_release);
  }
}

KernelLeafCache& KernelLeafCache::operator=(const KernelLeafCache& other) {
  if (this == &other) return *this;
  const std::lock_guard lock(mutex_);
  if (other.filled()) {
    leaves_ = other.leaves_;
    filled_.store(true, std::memory_order_release);
  } else {
    // The old leaves describe the value being overwritten; keeping them would pair new fields with
    // stale encodings.
    leaves_ = {};
    filled_.store(false, std::memory_order_release);
  }
  return *this;
}

// The leaf cache is left out because it is derived from the fields: a kernel with computed leaves
// equals one without.
bool operator==(const TransactionKernel& a, const TransactionKernel& b) {
  return a.inputs == b.inputs && a.outputs == b.outputs && a.announcements == b.announcements &&
         a.fee == b.fee && a.coinbase == b.coinbase && a.timestamp == b.timestamp &&
         a.mutator_set_hash == b.mutator_set_hash && a.flag == b.flag;
}

std::vector<BFieldElement> encode_removal_records(
    const std::vector<util_types::mutator_set::RemovalRecord>& records) {
  return encode(records);
}

std::vector<BFieldElement> encode_optional_amount(
    const std::optional<type_scripts::NativeCurrencyAmount>& amount) {
  return encode(amount);
}

std::span<const std::vector<BFieldElement>> TransactionKernel::mast_sequences() const {
  return leaf_cache.get_or_fill([this] {
    // Positions here are the leaf indices that KernelField is cast to, so reordering them would
    // change the root and make paths point at other fields.
    return KernelLeaves{
        encode_removal_records(inputs),   encode(outputs),   encode(announcements),    encode(fee),
        encode_optional_amount(coinbase), encode(timestamp), encode(mutator_set_hash), encode(flag),
    };
  });
}

MerkleTree TransactionKernel::merkle_tree() const { return mast_hash::merkle_tree(*this); }

Digest TransactionKernel::mast_hash() const { return merkle_tree().root(); }

std::vector<Digest> TransactionKernel::mast_path(KernelField field) const {
  return mast_path(static_cast<std::size_t>(field));
}

std::vector<Digest> TransactionKernel::mast_path(std::size_t leaf_index) const {
  // Indices 0 to 7 pass; 8 is the first to fail.
  LUMERA_CHECK(leaf_index < kNumKernelFields, "kernel MAST leaf index above 7");
  return mast_hash::mast_path(*this, leaf_index);
}

void TransactionKernel::encode_binary(lumera::BinaryWriter& w) const {
  w.put_len(inputs.size());
  for (const auto& input : inputs) input.encode_binary(w);
  w.put_len(outputs.size());
  for (const auto& output : outputs) output.encode_binary(w);
  w.put_len(announcements.size());
  for (const auto& announcement : announcements) announcement.encode_binary(w);
  fee.encode_binary(w);
  // The flag tells a reader whether an amount follows or the timestamp comes next.
  w.put_bool(coinbase.has_value());
  if (coinbase) coinbase->encode_binary(w);
  timestamp.encode_binary(w);
  lumera::tip5::encode_digest_binary(mutator_set_hash, w);
  w.put_bool(flag);
}

std::vector<uint8_t> serialize_transaction_kernel_binary(const TransactionKernel& kernel) {
  lumera::BinaryWriter w;
  kernel.encode_binary(w);
  return std::move(w).take();
}

}  // namespace veltor_cash::protocol::consensus::transaction::transaction_kernel
