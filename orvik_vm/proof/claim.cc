/*
 * Builds a claim by hashing a program and flattens claims through the codec registered for them.
 */
#include "orvik_vm/proof/claim.h"

namespace orvik_vm::proof {

Claim Claim::about_program(const orvik_isa::program::Program& program) {
  Claim claim;
  claim.program_digest = program.hash();
  return claim;
}

std::vector<BFieldElement> Claim::encode() const { return lumera::math::encode(*this); }

}  // namespace orvik_vm::proof
