// The view checks of every table's fill, pad and extend: a view of the wrong width or of
// mismatched heights panics before anything is written, with the table's name and widths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "lumera/panic.h"
#include "orvik_isa/testing/assemble.h"
#include "orvik_vm/table/cascade/cascade_table.h"
#include "orvik_vm/table/hash/hash_table.h"
#include "orvik_vm/table/jump_stack/jump_stack_table.h"
#include "orvik_vm/table/lookup/lookup_table.h"
#include "orvik_vm/table/master_table/trace_table.h"
#include "orvik_vm/table/op_stack/op_stack_table.h"
#include "orvik_vm/table/processor/processor_table.h"
#include "orvik_vm/table/program/program_table.h"
#include "orvik_vm/table/ram/ram_table.h"
#include "orvik_vm/table/testing/table_testing.h"
#include "orvik_vm/table/u32/u32_table.h"

namespace orvik_vm::table {
namespace {

using lumera::math::BFieldElement;
using lumera::math::XFieldElement;
using master_table::AuxView;
using master_table::ConstMainView;
using master_table::MainView;
using testing::StrEq;
using testing::ThrowsMessage;

using Fill = void (*)(MainView, const aet::AlgebraicExecutionTrace&);
using Pad = void (*)(MainView, std::size_t);
using Extend = void (*)(ConstMainView, AuxView, const challenges::Challenges&);

// Gives each table's fill the one signature of Fill, so that a TableCase can hold it as a plain
// function pointer. The processor table takes a third argument, passed empty here; what the others
// return is dropped by the cast to void, since Fill returns nothing.
template <typename Table>
void fill(MainView main, const aet::AlgebraicExecutionTrace& trace) {
  // This has to be `if constexpr`: the branch not taken is discarded for that Table, so the
  // two-argument call need not compile for the processor table, nor the three-argument one for the
  // rest.
  if constexpr (std::is_same_v<Table, processor::ProcessorTable>) {
    Table::fill(main, trace, {});
  } else {
    (void)Table::fill(main, trace);
  }
}

// One table's expectations beside its three routines. The widths and texts are literals and not
// taken from the column layout, so a changed column count fails the test instead of moving the
// expectation along with it.
struct TableCase {
  const char* name;
  std::size_t main_width;
  std::size_t aux_width;
  const char* main_text;
  const char* aux_text;
  Fill fill;
  Pad pad;
  Extend extend;
};

template <typename Table>
TableCase table_case(const char* name, std::size_t main_width, std::size_t aux_width,
                     const char* main_text, const char* aux_text) {
  // The order follows TableCase's fields. pad and extend are stored without a wrapper, so each
  // table must declare them with exactly the parameters of Pad and Extend.
  return {name,     main_width,   aux_width,   main_text,
          aux_text, &fill<Table>, &Table::pad, &Table::extend};
}

// The texts are spelled out in full because they are not uniform: U32, with its single aux column,
// says "1 column" where the others say "columns".
const TableCase kTables[] = {
    table_case<program::ProgramTable>("ProgramTable", 7, 3,
                                      "ProgramTable: the main view must have 7 columns",
                                      "ProgramTable: the aux view must have 3 columns"),
    table_case<processor::ProcessorTable>("ProcessorTable", 39, 11,
                                          "ProcessorTable: the main view must have 39 columns",
                                          "ProcessorTable: the aux view must have 11 columns"),
    table_case<op_stack::OpStackTable>("OpStackTable", 4, 2,
                                       "OpStackTable: the main view must have 4 columns",
                                       "OpStackTable: the aux view must have 2 columns"),
    table_case<ram::RamTable>("RamTable", 7, 6, "RamTable: the main view must have 7 columns",
                              "RamTable: the aux view must have 6 columns"),
    table_case<jump_stack::JumpStackTable>("JumpStackTable", 5, 2,
                                           "JumpStackTable: the main view must have 5 columns",
                                           "JumpStackTable: the aux view must have 2 columns"),
    table_case<hash::HashTable>("HashTable", 67, 20,
                                "HashTable: the main view must have 67 columns",
                                "HashTable: the aux view must have 20 columns"),
    table_case<cascade::CascadeTable>("CascadeTable", 6, 2,
                                      "CascadeTable: the main view must have 6 columns",
                                      "CascadeTable: the aux view must have 2 columns"),
    table_case<lookup::LookupTable>("LookupTable", 4, 2,
                                    "LookupTable: the main view must have 4 columns",
                                    "LookupTable: the aux view must have 2 columns"),
    table_case<u32::U32Table>("U32Table", 10, 1, "U32Table: the main view must have 10 columns",
                              "U32Table: the aux view must have 1 column"),
};

matrix_helper::Matrix<BFieldElement> main_matrix(std::size_t height, std::size_t width) {
  return matrix_helper::Matrix<BFieldElement>::par_zeros(height, width,
                                                         matrix_helper::Order::kColumnMajor);
}

matrix_helper::Matrix<XFieldElement> aux_matrix(std::size_t height, std::size_t width) {
  return matrix_helper::par_zeros(height, width, true);
}

// Each routine, given views one column too wide or too narrow, or main and aux views of
// different heights, panics with the exact text and writes nothing.
TEST(TableViews, EveryRoutineRejectsAWrongWidthOrHeightWithTheTablesText) {
  // A trace of the shortest program is enough, since fill has to reject the view before it writes
  // a row from the trace.
  const aet::AlgebraicExecutionTrace trace(orvik_isa::test_assembly::assemble("halt"));
  const challenges::Challenges ch = test_tables::random_challenges(3);
  constexpr std::size_t kHeight = 4;
  for (const TableCase& t : kTables) {
    SCOPED_TRACE(t.name);
    const auto main_panic = ThrowsMessage<lumera::Panic>(StrEq(t.main_text));
    for (const std::size_t width : {t.main_width - 1, t.main_width + 1}) {
      SCOPED_TRACE(width);
      auto main = main_matrix(kHeight, width);
      EXPECT_THAT([&] { t.fill(main.view(), trace); }, main_panic);
      // A table length of 1 leaves rows 1 to 3 for pad to write, so a missing check would not go
      // unnoticed for lack of work.
      EXPECT_THAT([&] { t.pad(main.view(), 1); }, main_panic);
      auto aux = aux_matrix(kHeight, t.aux_width);
      EXPECT_THAT([&] { t.extend(std::as_const(main).view(), aux.view(), ch); }, main_panic);
      // One scan after all three calls is enough, because the matrix starts at zero and none of
      // them may write to it.
      for (std::size_t c = 0; c < width; ++c) {
        for (std::size_t r = 0; r < kHeight; ++r) ASSERT_TRUE(main(r, c).is_zero());
      }
    }

    const auto main = main_matrix(kHeight, t.main_width);
    // The U32 table has one aux column, so its narrow case is a matrix of 0 columns, which must
    // still be rejected with the same text.
    for (const std::size_t width : {t.aux_width - 1, t.aux_width + 1}) {
      SCOPED_TRACE(width);
      auto aux = aux_matrix(kHeight, width);
      EXPECT_THAT([&] { t.extend(main.view(), aux.view(), ch); },
                  ThrowsMessage<lumera::Panic>(StrEq(t.aux_text)));
    }

    const std::string height_text =
        std::string(t.name) + ": the main and aux views differ in height";
    // Heights 3 and 5 against the main view's 4. Both widths are right here, so only the height
    // comparison can panic.
    for (const std::size_t height : {kHeight - 1, kHeight + 1}) {
      SCOPED_TRACE(height);
      auto aux = aux_matrix(height, t.aux_width);
      EXPECT_THAT([&] { t.extend(main.view(), aux.view(), ch); },
                  ThrowsMessage<lumera::Panic>(StrEq(height_text)));
      // The scan uses the aux matrix's own height, not kHeight: with kHeight, a matrix of 3 rows
      // would be read past its end and the fifth row of the taller one left unchecked.
      for (std::size_t c = 0; c < t.aux_width; ++c) {
        for (std::size_t r = 0; r < height; ++r) ASSERT_TRUE(aux(r, c).is_zero());
      }
    }
  }
}

}  // namespace
}  // namespace orvik_vm::table
