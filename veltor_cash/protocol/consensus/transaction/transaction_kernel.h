// TransactionKernel: the public part of a transaction (what it consumes and creates, its
// announcements, fee, coinbase and time, and the mutator set it was made against), hashed as
// a MAST of its eight fields. Every consensus program proves a statement about one kernel,
// named by that hash.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "lumera/binary.h"
#include "lumera/math/b_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "veltor_cash/protocol/consensus/transaction/announcement.h"
#include "veltor_cash/protocol/consensus/type_scripts/native_currency_amount.h"
#include "veltor_cash/protocol/proof_abstractions/timestamp.h"
#include "veltor_cash/util_types/mutator_set/addition_record.h"
#include "veltor_cash/util_types/mutator_set/removal_record.h"

namespace veltor_cash::protocol::consensus::transaction::transaction_kernel {

using lumera::math::BFieldElement;
using lumera::tip5::Digest;
using lumera::util_types::merkle_tree::MerkleTree;

// The kernel's fields in leaf order.
enum class KernelField : std::size_t {
  kInputs = 0,
  kOutputs = 1,
  kAnnouncements = 2,
  kFee = 3,
  kCoinbase = 4,
  kTimestamp = 5,
  kMutatorSetHash = 6,
  kFlag = 7,
};
inline constexpr std::size_t kNumKernelFields = 8;

using KernelLeaves = std::array<std::vector<BFieldElement>, kNumKernelFields>;

// A once-filled cell of the leaf encodings. Concurrent first requests fill it once; a copy
// takes the encodings along if they are there. Not part of any value the kernel stands for.
class KernelLeafCache {
 public:
  KernelLeafCache() = default;
  KernelLeafCache(const KernelLeafCache& other);
  KernelLeafCache& operator=(const KernelLeafCache& other);
  ~KernelLeafCache() = default;

  // The encodings, filled by `fill` on the first call.
  template <typename Fill>
  const KernelLeaves& get_or_fill(const Fill& fill) const {
    if (!filled_.load(std::memory_order_acquire)) {
      const std::lock_guard lock(mutex_);
      if (!filled_.load(std::memory_order_relaxed)) {
        leaves_ = fill();
        filled_.store(true, std::memory_order_release);
      }
    }
    return leaves_;
  }
  [[nodiscard]] bool filled() const { return filled_.load(std::memory_order_acquire); }

 private:
  mutable std::mutex mutex_;
  mutable std::atomic<bool> filled_{false};
  mutable KernelLeaves leaves_;
};

struct TransactionKernel {
  std::vector<util_types::mutator_set::RemovalRecord> inputs{};
  std::vector<util_types::mutator_set::AdditionRecord> outputs{};
  std::vector<Announcement> announcements{};
  type_scripts::NativeCurrencyAmount fee{};
  std::optional<type_scripts::NativeCurrencyAmount> coinbase{};
  proof_abstractions::timestamp::Timestamp timestamp{};
  Digest mutator_set_hash{};
  // Every kernel this system builds carries false.
  bool flag = false;

  // Filled on the first tree or path request. The fields must not change after that.
  KernelLeafCache leaf_cache{};

  // Equal fields; the cache is not compared.
  friend bool operator==(const TransactionKernel& a, const TransactionKernel& b);

  // The field encodings in leaf order:
  //   inputs [count, per record its length and encoding]; outputs [count, 5 per record];
  //   announcements [count, per announcement m + 2, m + 1, m, elements]; fee [4 limbs];
  //   coinbase [0] or [1, 4 limbs]; timestamp [millis]; mutator_set_hash [5]; flag [0|1].
  // Computed once per kernel; safe to call from several threads at once.
  [[nodiscard]] std::span<const std::vector<BFieldElement>> mast_sequences() const;

  // The Merkle tree of the eight leaf hashes; its root is the kernel's MAST hash.
  [[nodiscard]] MerkleTree merkle_tree() const;
  [[nodiscard]] Digest mast_hash() const;
  // The 3 digests that open `field` against the MAST hash, from its sibling upward.
  [[nodiscard]] std::vector<Digest> mast_path(KernelField field) const;
  // The same by leaf index. Throws Panic for an index above 7.
  [[nodiscard]] std::vector<Digest> mast_path(std::size_t leaf_index) const;

  // Compact binary form, fields in order: inputs (u64 count, records), outputs (u64 count,
  // 40 bytes each), announcements (u64 count, per announcement u64 count and u64 elements),
  // fee (16 bytes), coinbase (byte 0, or byte 1 and 16 bytes), timestamp (u64),
  // mutator_set_hash (40 bytes), flag (1 byte). The cache is not written.
  void encode_binary(lumera::BinaryWriter& w) const;
};

[[nodiscard]] std::vector<uint8_t> serialize_transaction_kernel_binary(
    const TransactionKernel& kernel);

// Field encodings that other records share with the kernel.
[[nodiscard]] std::vector<BFieldElement> encode_removal_records(
    const std::vector<util_types::mutator_set::RemovalRecord>& records);
[[nodiscard]] std::vector<BFieldElement> encode_optional_amount(
    const std::optional<type_scripts::NativeCurrencyAmount>& amount);

}  // namespace veltor_cash::protocol::consensus::transaction::transaction_kernel
