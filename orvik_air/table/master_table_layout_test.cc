/*
 * Pins the column layout of the master main and auxiliary tables to literal numbers, so a column
 * that is added, removed or moved makes an expectation fail. The expected values are written out
 * instead of being computed from the column enums, because computed ones would move along with a
 * changed list. Boundaries are checked first, then chosen columns by index and qualified name,
 * then a sweep over the full width of both tables covers the columns not listed by hand. The
 * remaining tests cover shifting within an enum, names that must not resolve and indices past the
 * end. The tests share no state and can run in any order.
 */
#include "orvik_air/table/master_table_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lumera/panic.h"

namespace orvik_air::table {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Entry i is the first column of table i in TableId order and entry i + 1 is its exclusive end, so
// nine tables need ten entries. Processor is table 1: its main block runs from 7 up to 46, which
// is 39 columns, and its aux block from 3 up to 14, which is 11.
TEST(MasterTableLayout, TableBoundaries) {
  EXPECT_EQ(kMainBoundaries,
            (std::array<std::size_t, 10>{0, 7, 46, 50, 57, 62, 129, 135, 139, 149}));
  EXPECT_EQ(kAuxBoundaries, (std::array<std::size_t, 10>{0, 3, 14, 16, 22, 24, 44, 46, 48, 49}));
  // U32 is the last table, so its range comes from the final two boundaries. Ranges are half-open:
  // {139, 149} holds ten columns, the last of them at 148.
  EXPECT_EQ(main_columns_of(TableId::U32), (ColumnRange{139, 149}));
  EXPECT_EQ(aux_columns_of(TableId::U32), (ColumnRange{48, 49}));
  // The degree-lowering block starts exactly where the U32 table ends. Its 230 columns are 2
  // initial, 18 consistency and 210 transition ones, in that order.
  EXPECT_EQ(kMainDegreeLoweringColumns, (ColumnRange{149, 379}));
  EXPECT_EQ(kAuxDegreeLoweringColumns, (ColumnRange{49, 87}));
  // The randomizer follows the 38 aux degree-lowering columns: 49 + 38 = 87.
  EXPECT_EQ(kRandomizerColumn, 87u);
}

// Columns whose master index the table layouts state, with their qualified names.
struct NamedColumn {
  // The index as the layout code computes it, kept apart from the literal it is compared with.
  std::size_t index;
  std::size_t expected;
  // A view is enough here because each row names a string literal, which lives for the whole
  // program.
  std::string_view name;
};

// A master index is the start of the table's block plus the local index in its enum. For example,
// State0Limb3In is entry 3 of the hash list and the hash block starts at 62, which gives 65. The
// rows favour the ends of blocks and of numbered runs, where an inserted or dropped column shows
// up.
TEST(MasterTableLayout, MainColumnsAtTheirStatedIndices) {
  // The last rows go through the column(k) member of a range, since degree-lowering columns have
  // no enum. They also prove that the three ranges touch: consistency ends at 151 + 17 = 168 and
  // transition starts at 169.
  const NamedColumn kCases[] = {
      {main_column(ProgramMainColumn::ProgramAddress), 0, "ProgramTable.ProgramAddress"},
      {main_column(ProgramMainColumn::IsPadding), 6, "ProgramTable.IsPadding"},
      {main_column(ProcessorMainColumn::Clock), 7, "ProcessorTable.Clock"},
      {main_column(ProcessorMainColumn::InstructionBit0), 12, "ProcessorTable.InstructionBit0"},
      {main_column(ProcessorMainColumn::JumpStackDestination), 21,
       "ProcessorTable.JumpStackDestination"},
      {main_column(ProcessorMainColumn::StackRegister0), 22, "ProcessorTable.StackRegister0"},
      {main_column(ProcessorMainColumn::StackRegister15), 37, "ProcessorTable.StackRegister15"},
      {main_column(ProcessorMainColumn::OpStackPointer), 38, "ProcessorTable.OpStackPointer"},
      {main_column(ProcessorMainColumn::HelperVariable0), 39, "ProcessorTable.HelperVariable0"},
      {main_column(ProcessorMainColumn::ClockJumpDifferenceLookupMultiplicity), 45,
       "ProcessorTable.ClockJumpDifferenceLookupMultiplicity"},
      {main_column(OpStackMainColumn::Clock), 46, "OpStackTable.Clock"},
      {main_column(OpStackMainColumn::UnderflowElement), 49, "OpStackTable.UnderflowElement"},
      {main_column(RamMainColumn::Clock), 50, "RamTable.Clock"},
      {main_column(RamMainColumn::PointerDifferenceInverse), 54,
       "RamTable.PointerDifferenceInverse"},
      {main_column(RamMainColumn::BezoutPolynomial1Coefficient), 56,
       "RamTable.BezoutPolynomial1Coefficient"},
      {main_column(JumpStackMainColumn::Clock), 57, "JumpStackTable.Clock"},
      {main_column(JumpStackMainColumn::JumpStackDestination), 61,
       "JumpStackTable.JumpStackDestination"},
      {main_column(HashMainColumn::Mode), 62, "HashTable.Mode"},
      {main_column(HashMainColumn::State0Limb3In), 65, "HashTable.State0Limb3In"},
      {main_column(HashMainColumn::State3Limb0In), 80, "HashTable.State3Limb0In"},
      {main_column(HashMainColumn::State0Limb3Out), 81, "HashTable.State0Limb3Out"},
      {main_column(HashMainColumn::State3Limb0Out), 96, "HashTable.State3Limb0Out"},
      {main_column(HashMainColumn::State4), 97, "HashTable.State4"},
      {main_column(HashMainColumn::State15), 108, "HashTable.State15"},
      {main_column(HashMainColumn::State0HighGapInverse), 109, "HashTable.State0HighGapInverse"},
      {main_column(HashMainColumn::RoundConstant0), 113, "HashTable.RoundConstant0"},
      {main_column(HashMainColumn::RoundConstant15), 128, "HashTable.RoundConstant15"},
      {main_column(CascadeMainColumn::IsPadding), 129, "CascadeTable.IsPadding"},
      {main_column(CascadeMainColumn::LookupMultiplicity), 134, "CascadeTable.LookupMultiplicity"},
      {main_column(LookupMainColumn::IsPadding), 135, "LookupTable.IsPadding"},
      {main_column(LookupMainColumn::LookupMultiplicity), 138, "LookupTable.LookupMultiplicity"},
      {main_column(U32MainColumn::IsSectionStart), 139, "U32Table.IsSectionStart"},
      {main_column(U32MainColumn::Result), 147, "U32Table.Result"},
      {main_column(U32MainColumn::LookupMultiplicity), 148, "U32Table.LookupMultiplicity"},
      {kMainInitialDegreeLowering.column(0), 149, "DegreeLoweringTable.InitialDegreeLowering0"},
      {kMainInitialDegreeLowering.column(1), 150, "DegreeLoweringTable.InitialDegreeLowering1"},
      {kMainConsistencyDegreeLowering.column(0), 151,
       "DegreeLoweringTable.ConsistencyDegreeLowering0"},
      {kMainConsistencyDegreeLowering.column(17), 168,
       "DegreeLoweringTable.ConsistencyDegreeLowering17"},
      {kMainTransitionDegreeLowering.column(0), 169,
       "DegreeLoweringTable.TransitionDegreeLowering0"},
      {kMainTransitionDegreeLowering.column(209), 378,
       "DegreeLoweringTable.TransitionDegreeLowering209"},
  };
  for (const NamedColumn& c : kCases) {
    // Adds the column name to a failure message, as the expectations in the loop would otherwise
    // not tell which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.index, c.expected);
    // Both lookups start from the literals, not from the computed index, so the name mapping is
    // checked independently of main_column.
    EXPECT_EQ(main_column_name(c.expected), c.name);
    EXPECT_EQ(find_main_column(c.name), c.expected);
  }
}

// The same three checks for the auxiliary table, whose blocks have their own starts.
// State3Limb0CascadeLogDerivative is entry 19 of the hash aux list and that block starts at 24,
// which gives 43.
TEST(MasterTableLayout, AuxColumnsAtTheirStatedIndices) {
  // The randomizer row differs from the others: its index is a plain constant and its name has no
  // table prefix.
  const NamedColumn kCases[] = {
      {aux_column(ProgramAuxColumn::InstructionLookupLogDerivative), 0,
       "ProgramTable.InstructionLookupLogDerivative"},
      {aux_column(ProgramAuxColumn::SendChunkRunningEvaluation), 2,
       "ProgramTable.SendChunkRunningEvaluation"},
      {aux_column(ProcessorAuxColumn::InputTableEvalArg), 3, "ProcessorTable.InputTableEvalArg"},
      {aux_column(ProcessorAuxColumn::InstructionLookupClientLogDerivative), 5,
       "ProcessorTable.InstructionLookupClientLogDerivative"},
      {aux_column(ProcessorAuxColumn::SpongeEvalArg), 11, "ProcessorTable.SpongeEvalArg"},
      {aux_column(ProcessorAuxColumn::U32LookupClientLogDerivative), 12,
       "ProcessorTable.U32LookupClientLogDerivative"},
      {aux_column(ProcessorAuxColumn::ClockJumpDifferenceLookupServerLogDerivative), 13,
       "ProcessorTable.ClockJumpDifferenceLookupServerLogDerivative"},
      {aux_column(OpStackAuxColumn::RunningProductPermArg), 14,
       "OpStackTable.RunningProductPermArg"},
      {aux_column(RamAuxColumn::RunningProductOfRamp), 16, "RamTable.RunningProductOfRamp"},
      {aux_column(RamAuxColumn::BezoutCoefficient1), 19, "RamTable.BezoutCoefficient1"},
      {aux_column(RamAuxColumn::ClockJumpDifferenceLookupLogDerivative), 21,
       "RamTable.ClockJumpDifferenceLookupLogDerivative"},
      {aux_column(JumpStackAuxColumn::RunningProductPermArg), 22,
       "JumpStackTable.RunningProductPermArg"},
      {aux_column(HashAuxColumn::ReceiveChunkRunningEvaluation), 24,
       "HashTable.ReceiveChunkRunningEvaluation"},
      {aux_column(HashAuxColumn::SpongeRunningEvaluation), 27, "HashTable.SpongeRunningEvaluation"},
      {aux_column(HashAuxColumn::State0Limb3CascadeLogDerivative), 28,
       "HashTable.State0Limb3CascadeLogDerivative"},
      {aux_column(HashAuxColumn::State3Limb0CascadeLogDerivative), 43,
       "HashTable.State3Limb0CascadeLogDerivative"},
      {aux_column(CascadeAuxColumn::HashTableServerLogDerivative), 44,
       "CascadeTable.HashTableServerLogDerivative"},
      {aux_column(LookupAuxColumn::PublicRunningEvaluation), 47,
       "LookupTable.PublicRunningEvaluation"},
      {aux_column(U32AuxColumn::U32LookupServerLogDerivative), 48,
       "U32Table.U32LookupServerLogDerivative"},
      {kAuxTransitionDegreeLowering.column(0), 49,
       "DegreeLoweringTable.AuxTransitionDegreeLowering0"},
      {kAuxTransitionDegreeLowering.column(37), 86,
       "DegreeLoweringTable.AuxTransitionDegreeLowering37"},
      {kRandomizerColumn, 87, "RandomizerColumn"},
  };
  for (const NamedColumn& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.index, c.expected);
    EXPECT_EQ(aux_column_name(c.expected), c.name);
    EXPECT_EQ(find_aux_column(c.name), c.expected);
  }
}

// Proves that names and indices map one to one over the full width of both tables. The hand-picked
// rows above can't show that two unlisted columns don't share a name.
TEST(MasterTableLayout, EveryColumnHasOneNameThatFindsItBack) {
  struct Table {
    std::size_t n_columns;
    // Plain function pointers let one loop serve both tables, so the main and aux functions must
    // keep identical signatures for this to compile.
    std::string (*name)(std::size_t);
    std::optional<std::size_t> (*find)(std::string_view);
  };
  for (const Table& t : {Table{kNumMainColumns, main_column_name, find_main_column},
                         Table{kNumAuxColumns, aux_column_name, find_aux_column}}) {
    std::set<std::string> names;
    for (std::size_t c = 0; c < t.n_columns; ++c) {
      const std::string name = t.name(c);
      // insert reports false in second when the name is already in the set, which is how a
      // duplicate is caught.
      EXPECT_TRUE(names.insert(name).second) << name;
      // find returns an optional. An empty one compares unequal to any index, so a name that isn't
      // found fails here too.
      EXPECT_EQ(t.find(name), c) << name;
    }
  }
}

// shifted adds to the local index and stays in the same enum. In the hash aux list State0Limb3 is
// entry 4, and 4 + 15 = 19 is State3Limb0, because the limbs count down within each state element.
TEST(MasterTableLayout, ShiftedColumns) {
  EXPECT_EQ(shifted(ProcessorMainColumn::StackRegister0, 15), ProcessorMainColumn::StackRegister15);
  EXPECT_EQ(shifted(HashMainColumn::RoundConstant0, 9), HashMainColumn::RoundConstant9);
  EXPECT_EQ(shifted(HashAuxColumn::State0Limb3CascadeLogDerivative, 15),
            HashAuxColumn::State3Limb0CascadeLogDerivative);
}

// Lookup must match the whole qualified name exactly. A bare "Clock" is ambiguous, as four tables
// have one. For numbered names, only the spelling that the name function produces may resolve, so
// a leading zero, a sign, a missing number, a number one past the range (210 after 209) and one
// too large for 64 bits are all refused.
TEST(MasterTableLayout, UnknownNamesAreNotFound) {
  const std::string_view kMain[] = {
      "",
      "Clock",
      "ProcessorTable.",
      "ProcessorTable.Clok",
      "ProcessorTable.clock",
      "RamTable.InputByte",  // a column of another table
      "Processor.Clock",
      "RandomizerColumn",  // aux only
      "DegreeLoweringTable.TransitionDegreeLowering210",
      "DegreeLoweringTable.TransitionDegreeLowering01",
      "DegreeLoweringTable.TransitionDegreeLowering+1",
      "DegreeLoweringTable.TransitionDegreeLowering",
      "DegreeLoweringTable.InitialDegreeLowering2",
      "DegreeLoweringTable.AuxTransitionDegreeLowering0",
      "DegreeLoweringTable.TransitionDegreeLowering99999999999999999999999",
  };
  for (const std::string_view name : kMain) EXPECT_EQ(find_main_column(name), std::nullopt) << name;
  // Main and aux names are separate sets: a valid main name must not resolve here. The aux
  // transition columns end at 37, so 38 is the first number refused.
  const std::string_view kAux[] = {
      "ProcessorTable.Clock",  // a main column
      "DegreeLoweringTable.InitialDegreeLowering0",
      "DegreeLoweringTable.AuxTransitionDegreeLowering38",
      "U32Table.LookupMultiplicity",
  };
  for (const std::string_view name : kAux) EXPECT_EQ(find_aux_column(name), std::nullopt) << name;
}

// The column count itself is the smallest invalid index, so this catches a bound check that is off
// by one. The matcher requires both the Panic type and the message part.
TEST(MasterTableLayout, NamesOfColumnsPastTheEndPanic) {
  EXPECT_THAT([] { (void)main_column_name(kNumMainColumns); },
              ThrowsMessage<lumera::Panic>(HasSubstr("column index out of range")));
  EXPECT_THAT([] { (void)aux_column_name(kNumAuxColumns); },
              ThrowsMessage<lumera::Panic>(HasSubstr("column index out of range")));
}

}  // namespace
}  // namespace orvik_air::table
