// constraint_generator: reads the constraint source and writes the evaluators, the degree
// table and the rendered listing; prints each evaluator's operation counts.
//
//   constraint_generator <source> <output directory>
//
// A file whose content is unchanged is not rewritten, so the build does not recompile it.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "orvik_air/constraints/generator/catalog.h"
#include "orvik_air/constraints/generator/circuit.h"
#include "orvik_air/constraints/generator/emit.h"

namespace {

// Reads the bytes as they are, without newline translation, so that line counts and comparisons do
// not depend on the platform. Throws if the file cannot be opened.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The inner block closes the reading stream before the same path is opened for truncation.
void write_if_changed(const std::string& path, const std::string& content) {
  {
    std::ifstream in(path, std::ios::binary);
    // A file that does not exist yet is no error; it is simply written.
    if (in) {
      std::ostringstream s;
      s << in.rdbuf();
      if (s.str() == content) return;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Returns 0 on success, 1 when reading, generating or writing throws, and 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
  using namespace orvik_air::constraints::generator;
  if (argc != 3) {
    std::cerr << "usage: constraint_generator <source> <output directory>\n";
    return 2;
  }
  try {
    const std::string source = argv[1], out_dir = argv[2];
    const ColumnCatalog catalog;
    // Parsing precedes the first write, so a source that the reader refuses leaves the output
    // directory as it was.
    const ConstraintSet set = parse_source(read_file(source), source, catalog);
    // Fixed text instead of the paths from the command line, so the provenance does not vary with
    // where the build runs, which would defeat the comparison in write_if_changed.
    const Provenance provenance{"orvik_air/constraints/generator",
                                "orvik_air/constraints/constraint_set.air",
                                "rebuild (CMake runs the generator when either changes)"};
    write_if_changed(out_dir + "/constraint_degrees.h", emit_degrees_header(set, provenance));
    for (const GeneratedFile& file : emit_evaluators(set, catalog, provenance)) {
      write_if_changed(out_dir + "/" + file.name, file.content);
    }
    write_if_changed(out_dir + "/degree_lowering_fills.cc", emit_fills(set, catalog, provenance));
    write_if_changed(out_dir + "/constraint_listing.txt", render_listing(set));
    std::cout << node_report(set, catalog);
  } catch (const std::exception& e) {
    std::cerr << "constraint_generator: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
