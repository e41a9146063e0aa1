/*
 * Decodes a proof into items and replays them in order, drawing each random value from the sponge
 * at the stage the protocol fixes. The claimed rows at z and at z times the trace generator must
 * satisfy the quotient identity; the DEEP check then ties those claims to the Merkle-committed
 * tables through the codeword that FRI tests. Items are read by position, so moving a read or a
 * sample changes what follows it. The first failed check ends the run with its reason.
 */
#include "orvik_vm/testing/verifier/verifier.h"

#include <array>
#include <bit>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/tip5.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/testing/verifier/fri_verifier.h"
#include "orvik_vm/testing/verifier/merkle_opening.h"
#include "orvik_vm/testing/verifier/quotient_identity.h"

namespace orvik_vm::testing::verifier {
namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;
using lumera::tip5::Tip5;
using namespace proof_item;  // NOLINT: the twelve payload types

// Fewer than the 63 challenges the constraints take: Challenges is built from these samples and
// the claim.
constexpr std::size_t kNumSampledChallenges = 59;
// Initial, consistency, transition and terminal constraints.
constexpr std::size_t kNumConstraints = 81 + 94 + 398 + 23;

// The row may hold base-field or extension-field elements. `weights` must have at least N entries,
// as its length is not checked.
template <typename FF, std::size_t N>
XFieldElement weighted_row(std::span<const XFieldElement> weights, const std::array<FF, N>& row) {
  XFieldElement sum = XFieldElement::zero();
  for (std::size_t j = 0; j < N; ++j) sum += weights[j] * row[j];
  return sum;
}

// Three base-field coefficients per element, in order. The leaf digests are hashes of this
// sequence, so the order must match the one that was committed.
std::vector<BFieldElement> flattened(std::span<const XFieldElement> values) {
  std::vector<BFieldElement> out;
  out.reserve(3 * values.size());
  for (const XFieldElement& v : values)
    out.insert(out.end(), v.coefficients.begin(), v.coefficients.end());
  return out;
}

tl::expected<void, Rejection> fail(Rejection why) { return tl::unexpected(std::move(why)); }

}  // namespace

// Each length is checked before it is used to cut the span. A proof of one item with two elements
// a, b reads [4, 1, 2, a, b]: 4 elements follow the first, 1 item, 2 elements in it.
tl::expected<std::vector<ProofItem>, Rejection> proof_items(const proof::Proof& proof) {
  std::span<const BFieldElement> in(proof.elements);
  if (in.size() < 2 || in[0].value() != in.size() - 1) {
    return tl::unexpected(Rejection("proof length does not match its first element"));
  }
  // Taken from the proof, so no memory is reserved by it. Each round consumes at least the length
  // element, so a count that is too large runs out of input and fails.
  const uint64_t count = in[1].value();
  in = in.subspan(2);
  std::vector<ProofItem> items;
  for (uint64_t i = 0; i < count; ++i) {
    // The empty test comes first because size() - 1 would wrap around on an empty span.
    if (in.empty() || in[0].value() > in.size() - 1) {
      return tl::unexpected(fmt::format("item {} runs past the proof's end", i));
    }
    const std::size_t length = in[0].value();
    auto item = ProofItem::decode(in.subspan(1, length));
    if (!item) return tl::unexpected(fmt::format("item {} does not decode", i));
    items.push_back(std::move(*item));
    in = in.subspan(1 + length);
  }
  if (!in.empty()) return tl::unexpected(Rejection("elements after the last item"));
  return items;
}

tl::expected<void, Rejection> verify(const proof::Claim& claim, const proof::Proof& proof,
                                     const StarkParameters& parameters) {
  const auto items = proof_items(proof);
  if (!items) return fail(items.error());
  Transcript transcript(*items);
  // Absorbed before anything is sampled, so all samples depend on the claim.
  transcript.sponge().absorb_with_padding(claim.encode());

  // Domains from the padded height.
  const auto log2_height = transcript.next<PaddedHeightLog2>(false);
  if (!log2_height) return fail(log2_height.error());
  const uint32_t log2_p = (*log2_height)->value;
  // Checked before the shift below uses it. With the default parameters, 29 gives a randomized
  // length of 2^30 and a FRI domain of 2^32.
  if (log2_p < 8 || log2_p > 29) return fail(fmt::format("padded height 2^{}", log2_p));
  // Height 256 with 98 randomizers gives 354, rounded up to 512, so the trace domain has 256
  // points. With 300 randomizers it is 556, rounded up to 1024, and the trace domain has 512.
  const uint64_t randomized_length =
      std::bit_ceil((uint64_t{1} << log2_p) + parameters.trace_randomizer_count);
  const uint64_t trace_length = randomized_length / 2;
  // Squaring a root of order 2n gives one of order n, the trace domain's generator.
  const BFieldElement trace_generator =
      lumera::math::primitive_root_of_unity(randomized_length).value().square();
  const uint64_t fri_length = parameters.fri_expansion_factor * randomized_length;
  const BFieldElement fri_offset(7);
  const BFieldElement fri_generator = lumera::math::primitive_root_of_unity(fri_length).value();

  // Commitments and the samples drawn after each.
  const auto main_root = transcript.next<CommitmentRoot>(true);
  if (!main_root) return fail(main_root.error());
  // Drawn after the main root and before the aux root is absorbed, so the aux columns can depend
  // on the challenges but the main columns are already fixed.
  const challenges::Challenges challenges(transcript.sponge().sample_scalars(kNumSampledChallenges),
                                          claim);
  const auto aux_root = transcript.next<CommitmentRoot>(true);
  if (!aux_root) return fail(aux_root.error());
  const std::vector<XFieldElement> quotient_weights =
      transcript.sponge().sample_scalars(kNumConstraints);
  const auto segment_root = transcript.next<CommitmentRoot>(true);
  if (!segment_root) return fail(segment_root.error());
  // Sampled once all three table roots are absorbed, so the tables are fixed before z is known.
  const XFieldElement z = transcript.sponge().sample_scalars(1).at(0);
  const XFieldElement gz = z * trace_generator;

  // The rows at z and at gz have the same payload types, so only their position tells them apart.
  const auto main_z = transcript.next<OodMainRow>(true);
  if (!main_z) return fail(main_z.error());
  const auto aux_z = transcript.next<OodAuxRow>(true);
  if (!aux_z) return fail(aux_z.error());
  const auto main_gz = transcript.next<OodMainRow>(true);
  if (!main_gz) return fail(main_gz.error());
  const auto aux_gz = transcript.next<OodAuxRow>(true);
  if (!aux_gz) return fail(aux_gz.error());
  const auto ood_segments = transcript.next<OodQuotientSegments>(true);
  if (!ood_segments) return fail(ood_segments.error());

  // The quotient identity at z: q(z) = Σ_s z^s q_s(z^4).
  const XFieldElement quotient = combined_quotient_at(
      z, trace_length, trace_generator, *(*main_z)->row, *(*aux_z)->row, *(*main_gz)->row,
      *(*aux_gz)->row, challenges.values(), quotient_weights);
  XFieldElement from_segments = XFieldElement::zero();
  XFieldElement z_power = XFieldElement::one();
  for (const XFieldElement& value : (*ood_segments)->values) {
    from_segments += z_power * value;
    z_power *= z;
  }
  // This only compares values the proof claims with each other; the DEEP check below ties them to
  // the committed tables.
  if (quotient != from_segments) {
    return fail("the constraints at the out-of-domain point do not match the quotient segments");
  }

  // Linear-combination weights: main, aux, segments, DEEP.
  const std::vector<XFieldElement> lc = transcript.sponge().sample_scalars(
      kNumMainColumns + kNumAuxColumns + kNumQuotientSegments + 3);
  // The spans view `lc` by offset: with 379 main and 88 aux columns, the aux weights start at 379
  // and the segment weights at 467.
  const std::span<const XFieldElement> main_weights(lc.data(), kNumMainColumns);
  const std::span<const XFieldElement> aux_weights(lc.data() + kNumMainColumns, kNumAuxColumns);
  const std::span<const XFieldElement> segment_weights(lc.data() + kNumMainColumns + kNumAuxColumns,
                                                       kNumQuotientSegments);
  const std::span<const XFieldElement> deep_weights(
      lc.data() + kNumMainColumns + kNumAuxColumns + kNumQuotientSegments, 3);
  // The same weights serve at z, at gz and at each queried x, since P is one fixed combination of
  // the main and aux columns.
  const XFieldElement p_at_z =
      weighted_row(main_weights, *(*main_z)->row) + weighted_row(aux_weights, *(*aux_z)->row);
  const XFieldElement p_at_gz =
      weighted_row(main_weights, *(*main_gz)->row) + weighted_row(aux_weights, *(*aux_gz)->row);
  // The segments are claimed at z^4, not at z, so their DEEP term needs its own point.
  const XFieldElement z4 = z.mod_pow_u64(4);
  const XFieldElement s_at_z4 = weighted_row(segment_weights, (*ood_segments)->values);

  FriParameters fri{{fri_offset, fri_generator, fri_length},
                    parameters.fri_expansion_factor,
                    parameters.collinearity_check_count};
  // Works on the same transcript, so it must run after the weights are sampled and before the
  // openings are read. It yields the query indices and the codeword values there.
  const auto opening = verify_fri(fri, transcript);
  if (!opening) return fail(opening.error());
  const std::vector<std::size_t>& indices = opening->indices;

  // Openings of the three committed tables at the query indices.
  const auto main_rows = transcript.next<OpenedMainRows>(false);
  if (!main_rows) return fail(main_rows.error());
  // The opening items are not absorbed, as nothing is sampled after them.
  const auto main_auth = transcript.next<AuthDigests>(false);
  if (!main_auth) return fail(main_auth.error());
  const auto aux_rows = transcript.next<OpenedAuxRows>(false);
  if (!aux_rows) return fail(aux_rows.error());
  const auto aux_auth = transcript.next<AuthDigests>(false);
  if (!aux_auth) return fail(aux_auth.error());
  const auto segment_rows = transcript.next<OpenedQuotientSegments>(false);
  if (!segment_rows) return fail(segment_rows.error());
  const auto segment_auth = transcript.next<AuthDigests>(false);
  if (!segment_auth) return fail(segment_auth.error());
  if (!transcript.at_end()) return fail("items after the last opening");
  const std::size_t k = indices.size();
  // Must hold before the loops below index the rows by query number.
  if ((*main_rows)->rows.size() != k || (*aux_rows)->rows.size() != k ||
      (*segment_rows)->rows.size() != k) {
    return fail("opened rows do not match the query indices");
  }
  std::vector<Digest> main_leaves, aux_leaves, segment_leaves;
  for (std::size_t j = 0; j < k; ++j) {
    main_leaves.push_back(Tip5::hash_varlen((*main_rows)->rows[j]));
    aux_leaves.push_back(Tip5::hash_varlen(flattened((*aux_rows)->rows[j])));
    segment_leaves.push_back(Tip5::hash_varlen(flattened((*segment_rows)->rows[j])));
  }
  // The trees have one leaf for each FRI domain point, so a query index names both a leaf and the
  // point x.
  if (!verify_merkle_opening((*main_root)->root, fri_length, indices, main_leaves,
                             (*main_auth)->digests)) {
    return fail("main rows do not open against the main root");
  }
  if (!verify_merkle_opening((*aux_root)->root, fri_length, indices, aux_leaves,
                             (*aux_auth)->digests)) {
    return fail("aux rows do not open against the aux root");
  }
  if (!verify_merkle_opening((*segment_root)->root, fri_length, indices, segment_leaves,
                             (*segment_auth)->digests)) {
    return fail("segment rows do not open against the segment root");
  }

  // DEEP: the FRI codeword at each queried point x is
  // w0 (P(x) - P(z)) / (x - z) + w1 (P(x) - P(gz)) / (x - gz) + w2 (S(x) - S(z^4)) / (x - z^4).
  for (std::size_t j = 0; j < k; ++j) {
    // Index i stands for the point 7 * g^i of the FRI domain, so index 0 is 7 itself.
    const XFieldElement x(fri_offset * fri_generator.mod_pow_u64(indices[j]));
    const XFieldElement p_at_x = weighted_row(main_weights, (*main_rows)->rows[j]) +
                                 weighted_row(aux_weights, (*aux_rows)->rows[j]);
    const XFieldElement s_at_x = weighted_row(segment_weights, (*segment_rows)->rows[j]);
    // Each quotient is a polynomial only if the claimed value is the true one at that point, which
    // is how a low-degree codeword vouches for the out-of-domain rows.
    const XFieldElement deep = deep_weights[0] * (p_at_x - p_at_z) * (x - z).inverse() +
                               deep_weights[1] * (p_at_x - p_at_gz) * (x - gz).inverse() +
                               deep_weights[2] * (s_at_x - s_at_z4) * (x - z4).inverse();
    if (deep != opening->values[j]) {
      return fail(fmt::format("the DEEP value at query {} differs from the FRI codeword", j));
    }
  }
  return {};
}

}  // namespace orvik_vm::testing::verifier
