#include "orvik_vm/stark/prover.h"

#include "lumera/panic.h"
#include "lumera/pool.h"

namespace orvik_vm::stark {
namespace {

using arithmetic_domain::ArithmeticDomain;
using lumera::math::BFieldElement;

constexpr std::size_t kElementsPerTask = std::size_t{1} << 12;

}  // namespace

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
