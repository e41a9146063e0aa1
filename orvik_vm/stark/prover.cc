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
#include "orvik_vm/proof_stream/proof_stream.h"
#include "orvik_vm/stark/committed_table.h"
#include "orvik_vm/stark/linear_combination.h"
#include "orvik_vm/stark/quotient/quotient_segments.h"
#include "orvik_vm/table/master_table/master_table.h"

namespace orvik_vm::stark {
namespace {

using arithmetic_domain::ArithmeticDomain;
using challenges::Challenges;
using lumera::math::BFieldElement;
using proof_item::ProofItem;
using proof_stream::ProofStream;
using table::master_table::MasterMainTable;

constexpr std::size_t kElementsPerTask = std::size_t{1} << 12;

// 81 initial, 94 consistency, 398 transition and 23 terminal constraints, one weight each.
constexpr std::size_t kNumConstraints = orvik_air::constraints::kInitialConstraintCount +
                                        orvik_air::constraints::kConsistencyConstraintCount +
                                        orvik_air::constraints::kTransitionConstraintCount +
                                        orvik_air::constraints::kTerminalConstraintCount;

// Enqueues the commitment's root.
template <typename Committed>
void enqueue_root(const Committed& committed, ProofStream& proof_stream) {
  proof_stream.enqueue(ProofItem{proof_item::CommitmentRoot{committed.root()}});
}

// Enqueues the opened rows as `Item`, then their authentication structure.
template <typename Item, typename Row>
tl::expected<void, ProvingError> enqueue_opening(tl::expected<Opening<Row>, ProvingError> opening,
                                                 ProofStream& proof_stream) {
  if (!opening) return tl::unexpected(std::move(opening.error()));
  proof_stream.enqueue(ProofItem{Item{std::move(opening->rows)}});
  proof_stream.enqueue(
      ProofItem{proof_item::AuthDigests{std::move(opening->authentication_structure)}});
  return {};
}

// The most cosets a long domain is evaluated on side by side.
constexpr std::size_t kMaxEvaluationParts = 8;

// p's values on `domain`, as domain.evaluate gives them, on up to kMaxEvaluationParts cosets at
// once: point k j + t of the domain is point j of the coset offset g^t <g^k>, g its generator,
// and k is the most parts whose cosets still hold p's coefficients in one transform.
std::vector<XFieldElement> evaluate_on_the_pool(const ArithmeticDomain& domain,
                                                const Polynomial<XFieldElement>& p) {
  const std::size_t length = domain.length;
  std::size_t parts = kMaxEvaluationParts;
  while (parts > 1 && (length % parts != 0 || length / parts < p.coefficients().size())) {
    parts /= 2;
  }
  if (parts == 1) return domain.evaluate(p);
  const std::size_t part_length = length / parts;
  std::vector<XFieldElement> values(length);
  lumera::parallel_for(0, parts, 1, [&](std::size_t lo, std::size_t hi) {
    std::vector<XFieldElement> part(part_length);
    for (std::size_t t = lo; t < hi; ++t) {
      const ArithmeticDomain coset{domain.offset * domain.generator.mod_pow_u64(t),
                                   domain.generator.mod_pow_u64(parts), part_length};
      coset.evaluate_into(p, std::span(part));
      for (std::size_t j = 0; j < part_length; ++j) values[parts * j + t] = part[j];
    }
  });
  return values;
}

// The codeword FRI proves: the three DEEP codewords (the tables' combination at z and at g z,
// the segments' combination at z^4) weighted and summed on the shorter of the quotient and FRI
// domains, then extended onto the FRI domain when that is the longer one. Each combination and
// its codeword live only until their DEEP codewords exist.
std::vector<XFieldElement> fri_codeword(const CommittedMainTable& main,
                                        const CommittedAuxTable& aux,
                                        const CommittedQuotientSegments& segments,
                                        LinearCombinationWeights weights, const XFieldElement& z,
                                        const ProofDomains& domains) {
  const XFieldElement next_z = z * domains.trace.generator;
  const XFieldElement z4 = z.mod_pow_u64(4);
  const bool fri_is_longer = domains.fri.length > domains.quotient.length;
  const ArithmeticDomain& short_domain = fri_is_longer ? domains.quotient : domains.fri;
  std::vector<std::vector<XFieldElement>> deep_codewords;
  {
    const Polynomial<XFieldElement> tables_combination =
        main.weighted_sum_of_columns(std::move(weights.main)) +
        aux.weighted_sum_of_columns(std::move(weights.aux));
    const std::vector<XFieldElement> tables_codeword =
        evaluate_on_the_pool(short_domain, tables_combination);
    deep_codewords.push_back(
        Prover::deep_codeword(tables_codeword, short_domain, z, tables_combination.evaluate(z)));
    deep_codewords.push_back(Prover::deep_codeword(tables_codeword, short_domain, next_z,
                                                   tables_combination.evaluate(next_z)));
  }
  {
    const Polynomial<XFieldElement> segments_combination =
        segments.weighted_sum_of_columns(weights.quotient_segments);
    const std::vector<XFieldElement> segments_codeword =
        evaluate_on_the_pool(short_domain, segments_combination);
    deep_codewords.push_back(Prover::deep_codeword(segments_codeword, short_domain, z4,
                                                   segments_combination.evaluate(z4)));
  }
  std::vector<XFieldElement> codeword =
      sum_weighted_deep_codewords(std::move(deep_codewords), weights.deep, short_domain.length);
  if (fri_is_longer) {
    codeword = domains.quotient.low_degree_extension<XFieldElement>(codeword, domains.fri);
  }
  LUMERA_CHECK(codeword.size() == domains.fri.length,
               "the FRI codeword must have the FRI domain's length");
  return codeword;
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
  MasterMainTable main_table =
      MasterMainTable::from_trace(trace, domains, stark.trace_randomizer_count, randomness_seed);
  main_table.pad();
  CommittedMainTable main = CommittedMainTable::commit(std::move(main_table), main_caching);
  enqueue_root(main, proof_stream);
  const Challenges challenges(proof_stream.sample_scalars(Challenges::kSampleCount), claim);

  // The aux table, its commitment and the quotient weights.
  CommittedAuxTable aux = CommittedAuxTable::commit(main.table().extend(challenges), aux_caching);
  enqueue_root(aux, proof_stream);
  const std::vector<XFieldElement> quotient_weights = proof_stream.sample_scalars(kNumConstraints);

  // The quotient segments and their commitment.
  auto [segment_polynomials, segment_codewords] = quotient::quotient_segments(
      main.table(), aux.table(), challenges, quotient_weights,
      {main.kept_coefficient_columns(), aux.kept_coefficient_columns()});
  auto segments = CommittedQuotientSegments::commit(std::move(segment_polynomials),
                                                    std::move(segment_codewords), domains.fri);
  if (!segments) return tl::unexpected(std::move(segments.error()));
  enqueue_root(*segments, proof_stream);

  // The out-of-domain rows at z and g z, and the segments at z^4.
  const XFieldElement z = proof_stream.sample_scalars(1)[0];
  for (const XFieldElement& point : {z, z * domains.trace.generator}) {
    auto main_row = main.evaluate_at(point);
    if (!main_row) return tl::unexpected(std::move(main_row.error()));
    proof_stream.enqueue(ProofItem{proof_item::OodMainRow{*std::move(main_row)}});
    auto aux_row = aux.evaluate_at(point);
    if (!aux_row) return tl::unexpected(std::move(aux_row.error()));
    proof_stream.enqueue(ProofItem{proof_item::OodAuxRow{*std::move(aux_row)}});
  }
  proof_stream.enqueue(
      ProofItem{proof_item::OodQuotientSegments{segments->evaluate_at(z.mod_pow_u64(4))}});

  // The linear combination, FRI, then the openings at its query indices.
  std::vector<XFieldElement> codeword = fri_codeword(
      main, aux, *segments, LinearCombinationWeights::sample(proof_stream), z, domains);
  auto revealed = setup->fri.prove(std::move(codeword), proof_stream);
  if (!revealed) return tl::unexpected(ProvingError{revealed.error()});
  const std::vector<std::size_t>& indices = *revealed;
  LUMERA_CHECK(indices.size() == stark.collinearity_check_count,
               "FRI must reveal one index per collinearity check");
  if (auto opened = enqueue_opening<proof_item::OpenedMainRows>(main.open(indices), proof_stream);
      !opened) {
    return tl::unexpected(std::move(opened.error()));
  }
  if (auto opened = enqueue_opening<proof_item::OpenedAuxRows>(aux.open(indices), proof_stream);
      !opened) {
    return tl::unexpected(std::move(opened.error()));
  }
  if (auto opened = enqueue_opening<proof_item::OpenedQuotientSegments>(segments->open(indices),
                                                                        proof_stream);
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
  // One inversion per task (Montgomery's trick): out[i] first holds the product of the
  // differences before i, then that product times the inverse of all up to i.
  lumera::parallel_for(0, codeword.size(), kElementsPerTask, [&](std::size_t lo, std::size_t hi) {
    XFieldElement product = XFieldElement::one();
    for (std::size_t i = lo; i < hi; ++i) {
      const XFieldElement difference = points[i] - point;
      if (difference.is_zero()) (void)difference.inverse();  // panics as the inversion does
      out[i] = product;
      product *= difference;
    }
    XFieldElement inverse = product.inverse();
    for (std::size_t i = hi; i-- > lo;) {
      const XFieldElement difference = points[i] - point;
      out[i] = (codeword[i] - value) * (inverse * out[i]);
      inverse *= difference;
    }
  });
  return out;
}

}  // namespace orvik_vm::stark
