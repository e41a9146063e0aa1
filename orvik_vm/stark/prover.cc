// Prover: the proving pipeline, step by step, and the DEEP codeword. The transcript runs on
// the calling thread in the proof format's order; the steps fan out onto the pool inside the
// routines they call.
#include "orvik_vm/stark/prover.h"

#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "lumera/panic.h"
#include "lumera/pool.h"
#include "orvik_air/constraints/constraint_degrees.h"
#include "orvik_vm/challenges/challenges.h"
#include "orvik_vm/lde/lde.h"
#include "orvik_vm/proof_stream/proof_stream.h"
#include "orvik_vm/stark/linear_combination.h"
#include "orvik_vm/stark/quotient/quotient_segments.h"
#include "orvik_vm/table/master_table/master_table.h"
#include "orvik_vm/table/master_table/table_commitment.h"
#include "orvik_vm/table/master_table/table_evaluation.h"

namespace orvik_vm::stark {
namespace {

using arithmetic_domain::ArithmeticDomain;
using challenges::Challenges;
using lumera::math::BFieldElement;
using lumera::util_types::merkle_tree::MerkleTree;
using matrix_helper::MatrixView;
using proof_item::ProofItem;
using proof_item::QuotientSegmentValues;
using proof_stream::ProofStream;
using table::master_table::MasterAuxTable;
using table::master_table::MasterMainTable;

namespace mt = table::master_table;

constexpr std::size_t kElementsPerTask = std::size_t{1} << 12;

// 81 initial, 94 consistency, 398 transition and 23 terminal constraints, one weight each.
constexpr std::size_t kNumConstraints = orvik_air::constraints::kInitialConstraintCount +
                                        orvik_air::constraints::kConsistencyConstraintCount +
                                        orvik_air::constraints::kTransitionConstraintCount +
                                        orvik_air::constraints::kTerminalConstraintCount;

// The transcript's commitment to a table's rows: the root of the tree of its FRI-domain rows.
template <typename Table>
MerkleTree commit(Table& table, std::optional<config::LdeTraceCaching> caching,
                  ProofStream& proof_stream) {
  mt::maybe_low_degree_extend_all_columns(table, caching);
  MerkleTree tree = mt::fri_domain_row_tree(table);
  proof_stream.enqueue(ProofItem{proof_item::CommitmentRoot{tree.root()}});
  return tree;
}

template <typename Row, typename Item>
tl::expected<void, ProvingError> enqueue_opening(tl::expected<std::vector<Row>, ProvingError> rows,
                                                 const MerkleTree& tree,
                                                 std::span<const std::size_t> indices,
                                                 ProofStream& proof_stream) {
  if (!rows) return tl::unexpected(std::move(rows.error()));
  auto auth = tree.authentication_structure(indices);
  if (!auth) return tl::unexpected(ProvingError{auth.error()});
  proof_stream.enqueue(ProofItem{Item{*std::move(rows)}});
  proof_stream.enqueue(ProofItem{proof_item::AuthDigests{*std::move(auth)}});
  return {};
}

}  // namespace

tl::expected<proof::Proof, ProvingError> Prover::prove(
    const proof::Claim& claim, const aet::AlgebraicExecutionTrace& trace,
    std::optional<config::LdeTraceCaching> caching) const {
  return prove(claim, trace, caching, caching);
}

tl::expected<proof::Proof, ProvingError> Prover::prove(
    const proof::Claim& claim, const aet::AlgebraicExecutionTrace& trace,
    std::optional<config::LdeTraceCaching> main_caching,
    std::optional<config::LdeTraceCaching> aux_caching) const {
  // The claim, the domains and FRI (whose parameters are checked before any table exists).
  ProofStream proof_stream;
  proof_stream.absorb_with_padding(claim.encode());
  const uint64_t padded_height = std::bit_ceil(static_cast<uint64_t>(trace.height()));
  auto setup = proof_setup(stark, padded_height);
  if (!setup) return tl::unexpected(std::move(setup.error()));
  const ProofDomains& domains = setup->domains;
  proof_stream.enqueue(ProofItem{
      proof_item::PaddedHeightLog2{static_cast<uint32_t>(std::countr_zero(padded_height))}});

  // The main table, its commitment and the challenges.
  MasterMainTable main =
      MasterMainTable::from_trace(trace, domains, stark.trace_randomizer_count, randomness_seed);
  main.pad();
  const MerkleTree main_tree = commit(main, main_caching, proof_stream);
  const Challenges challenges(proof_stream.sample_scalars(Challenges::kSampleCount), claim);

  // The aux table, its commitment and the quotient weights.
  MasterAuxTable aux = main.extend(challenges);
  const MerkleTree aux_tree = commit(aux, aux_caching, proof_stream);
  const std::vector<XFieldElement> quotient_weights = proof_stream.sample_scalars(kNumConstraints);

  // The quotient segments and their commitment.
  auto [segments, segment_codewords] =
      quotient::quotient_segments(main, aux, challenges, quotient_weights);
  const MatrixView<const XFieldElement> segment_table = segment_codewords.table;
  auto segment_tree =
      MerkleTree::par_new_in_place(domains.fri.length, [&](std::span<lde::Digest> leafs) {
        quotient::write_quotient_segment_row_digests(segment_table, leafs);
      });
  if (!segment_tree) return tl::unexpected(ProvingError{segment_tree.error()});
  segment_codewords = quotient::SegmentCodewords{};  // the opened rows come from the segments
  proof_stream.enqueue(ProofItem{proof_item::CommitmentRoot{segment_tree->root()}});

  // The out-of-domain rows at z and g z, and the segments at z^4.
  const XFieldElement z = proof_stream.sample_scalars(1)[0];
  const XFieldElement next_z = z * domains.trace.generator;
  for (const XFieldElement& point : {z, next_z}) {
    auto main_row = mt::try_to_main_row(mt::out_of_domain_row(main, point));
    if (!main_row) return tl::unexpected(std::move(main_row.error()));
    proof_stream.enqueue(ProofItem{proof_item::OodMainRow{*std::move(main_row)}});
    auto aux_row = mt::try_to_aux_row(mt::out_of_domain_row(aux, point));
    if (!aux_row) return tl::unexpected(std::move(aux_row.error()));
    proof_stream.enqueue(ProofItem{proof_item::OodAuxRow{*std::move(aux_row)}});
  }
  const XFieldElement z4 = z.mod_pow_u64(4);
  proof_stream.enqueue(ProofItem{
      proof_item::OodQuotientSegments{quotient::out_of_domain_quotient_segments(segments, z4)}});

  // The linear combination on the shorter of the quotient and FRI domains.
  LinearCombinationWeights weights = LinearCombinationWeights::sample(proof_stream);
  const bool fri_is_longer = domains.fri.length > domains.quotient.length;
  const ArithmeticDomain& short_domain = fri_is_longer ? domains.quotient : domains.fri;
  std::vector<XFieldElement> fri_codeword;
  {  // Each combination and its codeword live only until their DEEP codewords exist.
    std::vector<std::vector<XFieldElement>> deep_codewords;
    {
      const Polynomial<XFieldElement> tables_combination =
          mt::weighted_sum_of_columns(main, std::move(weights.main)) +
          mt::weighted_sum_of_columns(aux, std::move(weights.aux));
      const std::vector<XFieldElement> tables_codeword = short_domain.evaluate(tables_combination);
      deep_codewords.push_back(
          deep_codeword(tables_codeword, short_domain, z, tables_combination.evaluate(z)));
      deep_codewords.push_back(deep_codeword(tables_codeword, short_domain, next_z,
                                             tables_combination.evaluate(next_z)));
    }
    {
      const Polynomial<XFieldElement> segments_combination =
          combine_quotient_segments(SegmentPolynomials(segments), weights.quotient_segments);
      const std::vector<XFieldElement> segments_codeword =
          short_domain.evaluate(segments_combination);
      deep_codewords.push_back(
          deep_codeword(segments_codeword, short_domain, z4, segments_combination.evaluate(z4)));
    }
    fri_codeword =
        sum_weighted_deep_codewords(std::move(deep_codewords), weights.deep, short_domain.length);
  }
  if (fri_is_longer) {
    fri_codeword = domains.quotient.low_degree_extension<XFieldElement>(fri_codeword, domains.fri);
  }
  LUMERA_CHECK(fri_codeword.size() == domains.fri.length,
               "the FRI codeword must have the FRI domain's length");

  // FRI, then the openings at its query indices.
  auto revealed = setup->fri.prove(std::move(fri_codeword), proof_stream);
  if (!revealed) return tl::unexpected(ProvingError{revealed.error()});
  const std::vector<std::size_t>& indices = *revealed;
  LUMERA_CHECK(indices.size() == stark.collinearity_check_count,
               "FRI must reveal one index per collinearity check");
  if (auto opened = enqueue_opening<proof_item::MainRow, proof_item::OpenedMainRows>(
          mt::revealed_main_rows(mt::reveal_rows(main, indices)), main_tree, indices, proof_stream);
      !opened) {
    return tl::unexpected(std::move(opened.error()));
  }
  if (auto opened = enqueue_opening<proof_item::AuxRow, proof_item::OpenedAuxRows>(
          mt::revealed_aux_rows(mt::reveal_rows(aux, indices)), aux_tree, indices, proof_stream);
      !opened) {
    return tl::unexpected(std::move(opened.error()));
  }
  if (auto opened = enqueue_opening<QuotientSegmentValues, proof_item::OpenedQuotientSegments>(
          tl::expected<std::vector<QuotientSegmentValues>, ProvingError>(
              quotient::revealed_quotient_segment_rows(indices, segments, domains.fri)),
          *segment_tree, indices, proof_stream);
      !opened) {
    return tl::unexpected(std::move(opened.error()));
  }
  return proof::Proof::from(std::move(proof_stream));
}

std::vector<XFieldElement> Prover::deep_codeword(std::span<const XFieldElement> codeword,
                                                 const ArithmeticDomain& domain,
                                                 const XFieldElement& point,
                                                 const XFieldElement& value) {
  const std::vector<BFieldElement> points = domain.domain_values();
  LUMERA_CHECK(points.size() == codeword.size(), "the codeword must have the domain's length");
  std::vector<XFieldElement> out(codeword.size());
  lumera::parallel_for(0, codeword.size(), kElementsPerTask, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo; i < hi; ++i) {
      out[i] = (codeword[i] - value) * (points[i] - point).inverse();
    }
  });
  return out;
}

}  // namespace orvik_vm::stark
