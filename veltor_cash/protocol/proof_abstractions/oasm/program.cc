#include "veltor_cash/protocol/proof_abstractions/oasm/program.h"

#include "lumera/tip5/tip5.h"

namespace veltor_cash::protocol::proof_abstractions::oasm::program {

Digest program_digest(const Program& program) {
  return lumera::tip5::Tip5::hash_varlen(program.to_bwords());
}

}  // namespace veltor_cash::protocol::proof_abstractions::oasm::program
