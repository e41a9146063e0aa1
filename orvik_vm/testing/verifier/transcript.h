// The verifier's replay of a proof's Fiat-Shamir transcript: the proof's items read in order,
// and a sponge that absorbs what the prover absorbed and squeezes what it sampled.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <tl/expected.hpp>
#include <variant>

#include <fmt/format.h>

#include "orvik_vm/proof_item/proof_item.h"
#include "orvik_vm/proof_stream/proof_stream.h"

namespace orvik_vm::testing::verifier {

using proof_item::ProofItem;

// Why a proof was rejected.
using Rejection = std::string;

class Transcript {
 public:
  // `items` must outlive the transcript. The sponge starts all zero.
  explicit Transcript(std::span<const ProofItem> items) : items_(items) {}

  // The next item, which must hold payload T; absorbed into the sponge when `absorb`.
  template <typename T>
  [[nodiscard]] tl::expected<const T*, Rejection> next(bool absorb) {
    if (next_ == items_.size()) {
      return tl::unexpected(fmt::format("proof ends before item {}", next_));
    }
    const ProofItem& item = items_[next_];
    const T* payload = std::get_if<T>(&item.payload);
    if (payload == nullptr) {
      return tl::unexpected(fmt::format("item {} has kind {}", next_, item.payload.index()));
    }
    if (absorb) stream_.alter_fiat_shamir_state_with(item);
    ++next_;
    return payload;
  }

  [[nodiscard]] bool at_end() const { return next_ == items_.size(); }

  // The sponge: absorbs the claim, squeezes challenges and indices.
  [[nodiscard]] proof_stream::ProofStream& sponge() { return stream_; }

 private:
  std::span<const ProofItem> items_;
  std::size_t next_ = 0;
  proof_stream::ProofStream stream_;  // only its sponge is used; it stores no items
};

}  // namespace orvik_vm::testing::verifier
