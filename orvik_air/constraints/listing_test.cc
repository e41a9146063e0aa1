// The constraint source, rendered back into the tables' notation by the generator, against a
// listing reviewed line by line against the constraint tables. A wrong sign, scale or column
// still vanishes on honest tables and passes a verifier that reads the same source; this
// comparison catches it. After an intended change of the source, review the new rendering
// (build/…/orvik_air/constraints/constraint_listing.txt) and copy it over the golden file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const char* path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ConstraintListing, RenderedSourceMatchesTheReviewedListing) {
  const std::vector<std::string> rendered = lines_of(ORVIK_AIR_CONSTRAINT_LISTING);
  const std::vector<std::string> golden = lines_of(ORVIK_AIR_CONSTRAINT_LISTING_GOLDEN);
  for (size_t i = 0; i < std::max(rendered.size(), golden.size()); ++i) {
    const std::string r = i < rendered.size() ? rendered[i] : "<end of listing>";
    const std::string g = i < golden.size() ? golden[i] : "<end of listing>";
    ASSERT_EQ(r, g) << "first difference at line " << i + 1;
  }
}

}  // namespace
