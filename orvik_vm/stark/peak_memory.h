// The memory a proof holds at its peak, estimated from the tables' widths and the proof's
// parameters, so that a caller can refuse a trace the machine cannot prove before it starts.
#pragma once

#include <cstdint>

#include "orvik_vm/stark/quotient/jit_segments.h"
#include "orvik_vm/stark/stark.h"

namespace orvik_vm::stark {

// The leading columns of the main and aux tables whose interpolants' coefficients the
// just-in-time quotient stage keeps beside the tables, for padded height P, the randomized
// trace domain of R rows and the FRI domain of F rows: the most columns, main columns first,
// that keep the stage within kProvingBudgetBytesPerRow per padded row. The stage holds
//   the master main and aux tables, P x (379 x 8 + 88 x 24)                 = 5144 P
//   the margin and the processor trace, as below                            = 1336 P
//   the two tables' FRI-domain Merkle trees, 2 x 2F digests of 40 bytes      = 160 F
//   the eight cosets' combined quotients, 8 x R/2 values of 24 bytes         = 96 R
//   each kept column's coefficients, 8 P (main) or 24 P (aux).
// For the default parameters and P >= 128 (R = 2P, F = 8P) 4048 bytes per padded row are
// left: all 379 main columns (3032) and 42 of the 88 aux columns (1008), 11992 bytes per row.
inline constexpr uint64_t kProvingBudgetBytesPerRow = 12000;
[[nodiscard]] quotient::KeptCoefficientColumns kept_coefficient_columns(
    uint64_t padded_height, uint64_t randomized_trace_length, uint64_t fri_length);

// The bytes `Prover::prove` holds at its peak in the just-in-time mode for padded height P (a
// power of two), the largest uint64_t when the figure does not fit. With the FRI domain of
// F = fri_expansion_factor x R rows, R the next power of two of P + trace_randomizer_count,
// the peak is the larger of the quotient stage's (kept_coefficient_columns) and FRI's, with
//   the master main and aux tables, P x (379 x 8 + 88 x 24)                 = 5144 P
//   three FRI-domain Merkle trees, 3 x 2F digests of 40 bytes                = 240 F
//   FRI's rounds, codewords and trees: at most twice round 0's
//     F x 24 + 2F x 40 (the halving rounds sum to less than round 0 again)   = 208 F
//   the allocator's and the pool threads' own memory, a margin               = 1024 P
//   the processor trace, P rows of its 39 words                              = 312 P
// The row commitments work in the tables' own storage plus at most 640 bytes per padded row
// (two groups of working columns of at most 512 and a sponge of 128), the segments in the
// tables' own storage; both stay below it.
// For the default parameters and P >= 128 (so R = 2P, F = 8P) the quotient stage's 11992
// bytes per padded row (FRI's: 10064); 2^21 needs 25.1 GB and 2^20 12.6 GB. Measured: 10.8 kB
// per row at 2^16, in the quotient stage's coset walk.
[[nodiscard]] uint64_t peak_proving_memory(const Stark& stark, uint64_t padded_height);

}  // namespace orvik_vm::stark
