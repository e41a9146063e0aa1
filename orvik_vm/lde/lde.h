// The low-degree extension of a master table's columns and the commitment to its rows.
//
// A table enters through `ColumnInterpolants`: its column count and each column's randomized
// interpolant. The column kernels extend columns onto an evaluation domain on the pool, one
// column per task; the row commitment hashes each evaluation-domain row that lies on the FRI
// domain, either from a kept extension (cached mode) or on the FRI domain's cosets in the
// table's own columns without holding the extension (just-in-time mode, `coset_row_digests`).
// Both modes give the same digests, for every pool size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "lumera/math/b_field_element.h"
#include "lumera/math/polynomial.h"
#include "lumera/math/x_field_element.h"
#include "lumera/tip5/digest.h"
#include "lumera/tip5/tip5.h"
#include "lumera/util_types/merkle_tree/merkle_tree.h"
#include "orvik_vm/arithmetic_domain/arithmetic_domain.h"
#include "orvik_vm/config/config.h"
#include "orvik_vm/matrix_helper/matrix_helper.h"

namespace orvik_vm::lde {

using arithmetic_domain::ArithmeticDomain;
using config::LdeTraceCaching;
using lumera::math::BFieldElement;
using lumera::math::Polynomial;
using lumera::math::XFieldElement;
using lumera::tip5::Digest;
using lumera::util_types::merkle_tree::MerkleTree;
using matrix_helper::Matrix;
using matrix_helper::MatrixView;

// What the extension reads of a master table (FF = BFieldElement for the main table,
// XFieldElement for the aux table): its column count and, for a column index below it, the
// column's randomized interpolant. `interpolant` is called from pool threads at once, for
// distinct columns, and must give the same polynomial whenever it is called. Optionally the
// same polynomial also comes in place: `write_interpolant` writes its coefficients into the
// first `interpolant_length` entries of a list at least that long and zeros into the rest, so
// that a column is extended in its own storage without a polynomial of its own.
template <typename FF>
struct ColumnInterpolants {
  std::size_t n_columns = 0;
  std::function<Polynomial<FF>(std::size_t column)> interpolant;
  std::function<void(std::size_t column, std::span<FF> out)> write_interpolant = nullptr;
  std::size_t interpolant_length = 0;
};

// ---- Column kernels, each column on its own pool task ----

// Buffer column j becomes the codeword on `domain` of column indices[j]'s interpolant.
// Panics unless the buffer has as many columns as there are indices and domain.length rows.
template <typename FF>
void low_degree_extend_column_chunk(const ColumnInterpolants<FF>& table,
                                    const ArithmeticDomain& domain,
                                    std::span<const std::size_t> indices, MatrixView<FF> buffer);

// Slot j becomes column indices[j]'s interpolant. Panics unless there are as many slots as
// indices.
template <typename FF>
void interpolate_columns(const ColumnInterpolants<FF>& table, std::span<const std::size_t> indices,
                         std::span<Polynomial<FF>> slots);

// Column j of `extension` becomes interpolants[j] evaluated on `domain`. Panics unless the
// view has one column per interpolant and domain.length rows.
template <typename FF>
void evaluate_column_interpolants(const ArithmeticDomain& domain,
                                  std::span<const Polynomial<FF>> interpolants,
                                  MatrixView<FF> extension);

// ---- Extension and row commitment of a table ----

// The domain a table's extension lives on: the quotient domain when it is strictly longer than
// the FRI domain, else the FRI domain.
[[nodiscard]] ArithmeticDomain evaluation_domain(const ArithmeticDomain& quotient_domain,
                                                 const ArithmeticDomain& fri_domain);

// Where `cache_extension` gets its memory. The defaults ask the machine; tests substitute
// refusals.
template <typename FF>
struct ExtensionMemory {
  // Whether rows x columns elements of the given size fit the memory available now.
  bool (*fits)(uint64_t n_rows, uint64_t n_columns,
               uint64_t element_size) = config::extension_fits_in_memory;
  // Zeroed row-major storage of the shape, or none when it cannot be had.
  std::optional<Matrix<FF>> (*reserve)(std::size_t n_rows, std::size_t n_columns) = &try_reserve;

  // Matrix::par_zeros in row-major order; none when the size overflows or the allocation
  // fails.
  static std::optional<Matrix<FF>> try_reserve(std::size_t n_rows, std::size_t n_columns);
};

// The table's extension on `domain` (row-major, row i at point i of the domain), or none for
// the just-in-time mode. kNoCache: none. kCache: the extension, unless its storage cannot be
// had. No choice (automatic): the extension only when it fits the available memory and the
// reservation succeeds. A refused allocation always means none, never the end of the process;
// the digests and so the proof are the same either way.
template <typename FF>
[[nodiscard]] std::optional<Matrix<FF>> cache_extension(const ColumnInterpolants<FF>& table,
                                                        const ArithmeticDomain& domain,
                                                        std::optional<LdeTraceCaching> caching,
                                                        const ExtensionMemory<FF>& memory = {});

// One Tip5 sponge of a row hashed in pieces: a state, the pending chunk of up to ten
// elements and their number. Absorbing the row's elements in any pieces, then finalising,
// gives hash_varlen of the whole row.
struct alignas(64) SpongeWithPendingAbsorb {
  lumera::tip5::Tip5 sponge;  // first: the states of adjacent sponges are permuted together
  std::array<BFieldElement, lumera::tip5::Tip5::kRate> pending{};
  std::size_t count = 0;

  // Appends the elements, permuting with every ten.
  void absorb(std::span<const BFieldElement> elements);
  // Pads the pending chunk with a one and zeros, absorbs it and returns state words 0..4.
  [[nodiscard]] Digest finalize();
};

// The digests of rows 0, k, 2k, ... of the row-major `extension` in place, fri_length of them.
// Panics "rows of a cached extension must be contiguous" for another layout.
template <typename FF>
[[nodiscard]] std::vector<Digest> cached_row_digests(MatrixView<const FF> extension,
                                                     std::size_t fri_length);
// The same digests written into `digests`, one per FRI-domain point.
template <typename FF>
void write_cached_row_digests(MatrixView<const FF> extension, std::span<Digest> digests);

// The same digests without the extension, into `digests` (one per FRI-domain point): the
// column-major trace columns (n rows on the trace domain, offset 1) with their trace
// randomizers are turned into coefficients in their own storage (CosetTable) and evaluated on
// the FRI domain's cosets of n points, a group of base-field words at a time beside them, FRI
// point K j + k being row j of coset k; each group is absorbed into one sponge per row of the
// coset while the next group is evaluated. The working storage is two groups of a few word
// columns per pool thread (at most 512 bytes per row) and a sponge per row (128 bytes). The columns
// hold their values again when it returns, also when it throws. Panics as CosetTable does, and "the
// FRI domain must be a multiple of the trace domain" unless n divides its length.
template <typename FF>
void coset_row_digests(MatrixView<FF> columns, std::vector<Polynomial<FF>> randomizers,
                       const ArithmeticDomain& fri_domain, std::span<Digest> digests);

// The Merkle tree over the leaf digests, built on the pool; the list is released once the
// tree holds it. Panics with the tree error's debug form for a count that is not a power of
// two.
[[nodiscard]] MerkleTree commitment_tree(std::vector<Digest> digests);
// The same tree over the num_leafs digests that `write_leafs` writes straight into the tree's
// leaf layer (MerkleTree::par_new_in_place); panics as `commitment_tree` does.
[[nodiscard]] MerkleTree commitment_tree_in_place(
    std::size_t num_leafs, const std::function<void(std::span<Digest>)>& write_leafs);

}  // namespace orvik_vm::lde
