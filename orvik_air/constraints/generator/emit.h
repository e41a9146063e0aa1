// Output of the constraint generator: the rendered listing and the generated C++ files.
#pragma once

#include <string>
#include <vector>

#include "orvik_air/constraints/generator/circuit.h"

namespace orvik_air::constraints::generator {

// One line per constraint in the tables' notation: "<kind> <index> <table> k=<k>: <value>".
// Column names are qualified with their table where it is not the constraint's table.
[[nodiscard]] std::string render_listing(const ConstraintSet& set);

// One expression in the tables' notation; `mul` is the multiplication sign ("×" or "·").
[[nodiscard]] std::string render(const Expr& e, const std::string& table, const char* mul);

struct Provenance {
  std::string generator;   // what produced the files
  std::string source;      // the source they come from
  std::string regenerate;  // how to regenerate them
};

// The header with the counts, the degree multipliers and the row lengths the evaluators read.
[[nodiscard]] std::string emit_degrees_header(const ConstraintSet& set, const Provenance& p);

struct GeneratedFile {
  std::string name;  // within the output directory
  std::string content;
};

// The evaluators, one file for each kind and main-row element type (BFieldElement and
// XFieldElement), one for each kind's weighted sum over BFieldElement main rows and one for that
// sum over each SIMD level's row lanes, so that the compiler takes them in parallel; the weighted
// sum's statements are written once, into an include file both of the latter include. A kind
// the source does not hold gets files without a function.
[[nodiscard]] std::vector<GeneratedFile> emit_evaluators(const ConstraintSet& set,
                                                         const Catalog& catalog,
                                                         const Provenance& p);

// One line per kind the source holds: the operations of its evaluator over base-field main
// rows after sharing and folding (base, base-by-extension and extension products, base and
// extension additions), how many constraint values are base- and extension-field values, and
// how many of its extension sums the weighted sum writes as linear combinations of how many
// base-by-extension products (and other terms), and how many of its base sums as sums of how
// many base-by-base products.
[[nodiscard]] std::string node_report(const ConstraintSet& set, const Catalog& catalog);

// The degree-lowering fills of the main columns that the initial and consistency constraints
// define, one function per section over a writable main row.
[[nodiscard]] std::string emit_fills(const ConstraintSet& set, const Catalog& catalog,
                                     const Provenance& p);

}  // namespace orvik_air::constraints::generator
