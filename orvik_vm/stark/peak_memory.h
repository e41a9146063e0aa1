// The memory a proof holds at its peak, estimated from the tables' widths and the proof's
// parameters, so that a caller can refuse a trace the machine cannot prove before it starts.
#pragma once

#include <cstdint>

#include "orvik_vm/stark/stark.h"

namespace orvik_vm::stark {

// The bytes `Prover::prove` holds at its peak in the just-in-time mode for padded height P (a
// power of two), the largest uint64_t when the figure does not fit. With the FRI domain of
// F = fri_expansion_factor x R rows, R the next power of two of P + trace_randomizer_count,
// the peak is FRI's, with
//   the master main and aux tables, P x (379 x 8 + 88 x 24)                 = 5144 P
//   three FRI-domain Merkle trees, 3 x 2F digests of 40 bytes                = 240 F
//   FRI's rounds, codewords and trees: at most twice round 0's
//     F x 24 + 2F x 40 (the halving rounds sum to less than round 0 again)   = 208 F
//   the allocator's and the pool threads' own memory, a margin               = 1024 P
//   the processor trace, P rows of its 39 words                              = 312 P
// The row commitments work in the tables' own storage plus at most 512 bytes per padded row
// (a group of working columns of at most 384 and a sponge of 128), below the third tree and
// FRI's rounds, which come later; the quotient segments work in the tables' own storage and
// stay below the peak too. For the default parameters and P >= 128 (so R = 2P, F = 8P):
// 10064 bytes per padded row; 2^21 needs 21.1 GB, which a 24 GB machine has available when
// little else runs, and 2^22 needs 42.2 GB. Measured: 9.2 kB per row at 2^16.
[[nodiscard]] uint64_t peak_proving_memory(const Stark& stark, uint64_t padded_height);

}  // namespace orvik_vm::stark
