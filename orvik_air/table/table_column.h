// The column map of the master tables: the columns of the nine execution tables, by table,
// with their names, and where each sits in the master main table (BFieldElement columns) and
// the master auxiliary table (XFieldElement columns). This header is the one source of column
// names and indices for the tables, the constraints and the prover; it is the proof format's
// column order. Header-only and constexpr (it needs nothing but the standard library).
//
// Each table has a main-column enum and an aux-column enum (`ProcessorMainColumn::Clock`,
// `RamAuxColumn::BezoutCoefficient0`) whose values are the table-local indices. The master
// index of a column is `main_column(c)` / `aux_column(c)`; its qualified name, as texts that
// span tables write it, is "ProcessorTable.Clock". The degree-lowering columns and the random
// aux column follow the nine tables (see master_table_layout.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvik_air::table {

// The nine execution tables in their fixed order; every per-table list uses this order.
enum class TableId : std::size_t {
  Program,
  Processor,
  OpStack,
  Ram,
  JumpStack,
  Hash,
  Cascade,
  Lookup,
  U32,
};
inline constexpr std::size_t kNumTables = 9;
inline constexpr std::array<TableId, kNumTables> kTableIds = {
    TableId::Program, TableId::Processor, TableId::OpStack, TableId::Ram, TableId::JumpStack,
    TableId::Hash,    TableId::Cascade,   TableId::Lookup,  TableId::U32};
// The table type names, which qualify column names ("ProcessorTable.Clock").
inline constexpr std::array<std::string_view, kNumTables> kTableNames = {
    "ProgramTable", "ProcessorTable", "OpStackTable", "RamTable", "JumpStackTable",
    "HashTable",    "CascadeTable",   "LookupTable",  "U32Table"};

[[nodiscard]] constexpr std::string_view table_name(TableId t) {
  return kTableNames[static_cast<std::size_t>(t)];
}

// Column lists, table-local order. Each list X(Name) is expanded into an enum and its names.
// clang-format off
#define ORVIK_AIR_PROGRAM_MAIN_COLUMNS(X)                                                  \
  X(ProgramAddress) X(ProgramWord) X(InstructionLookupMultiplicity) X(ChunkPosition)       \
  X(ChunkEndDistanceInverse) X(IsHashPadding) X(IsPadding)
#define ORVIK_AIR_PROGRAM_AUX_COLUMNS(X)                                                   \
  X(InstructionLookupLogDerivative) X(PrepareChunkRunningEvaluation)                       \
  X(SendChunkRunningEvaluation)

#define ORVIK_AIR_PROCESSOR_MAIN_COLUMNS(X)                                                \
  X(Clock) X(IsPadding) X(InstructionPointer) X(CurrentInstruction)                        \
  X(NextInstructionOrArgument) X(InstructionBit0) X(InstructionBit1) X(InstructionBit2)    \
  X(InstructionBit3) X(InstructionBit4) X(InstructionBit5) X(InstructionBit6)              \
  X(JumpStackPointer) X(JumpStackOrigin) X(JumpStackDestination) X(StackRegister0)         \
  X(StackRegister1) X(StackRegister2) X(StackRegister3) X(StackRegister4)                  \
  X(StackRegister5) X(StackRegister6) X(StackRegister7) X(StackRegister8)                  \
  X(StackRegister9) X(StackRegister10) X(StackRegister11) X(StackRegister12)               \
  X(StackRegister13) X(StackRegister14) X(StackRegister15) X(OpStackPointer)               \
  X(HelperVariable0) X(HelperVariable1) X(HelperVariable2) X(HelperVariable3)              \
  X(HelperVariable4) X(HelperVariable5) X(ClockJumpDifferenceLookupMultiplicity)
#define ORVIK_AIR_PROCESSOR_AUX_COLUMNS(X)                                                 \
  X(InputTableEvalArg) X(OutputTableEvalArg) X(InstructionLookupClientLogDerivative)       \
  X(OpStackTablePermArg) X(RamTablePermArg) X(JumpStackTablePermArg) X(HashInputEvalArg)   \
  X(HashDigestEvalArg) X(SpongeEvalArg) X(U32LookupClientLogDerivative)                    \
  X(ClockJumpDifferenceLookupServerLogDerivative)

#define ORVIK_AIR_OP_STACK_MAIN_COLUMNS(X)                                                 \
  X(Clock) X(ShrinkIndicator) X(OpStackPointer) X(UnderflowElement)
#define ORVIK_AIR_OP_STACK_AUX_COLUMNS(X)                                                  \
  X(RunningProductPermArg) X(ClockJumpDifferenceLookupLogDerivative)

#define ORVIK_AIR_RAM_MAIN_COLUMNS(X)                                                      \
  X(Clock) X(AccessType) X(RamPointer) X(RamValue) X(PointerDifferenceInverse)             \
  X(BezoutPolynomial0Coefficient) X(BezoutPolynomial1Coefficient)
#define ORVIK_AIR_RAM_AUX_COLUMNS(X)                                                       \
  X(RunningProductOfRamp) X(FormalDerivative) X(BezoutCoefficient0) X(BezoutCoefficient1)  \
  X(RunningProductPermArg) X(ClockJumpDifferenceLookupLogDerivative)

#define ORVIK_AIR_JUMP_STACK_MAIN_COLUMNS(X)                                               \
  X(Clock) X(CurrentInstruction) X(JumpStackPointer) X(JumpStackOrigin)                    \
  X(JumpStackDestination)
#define ORVIK_AIR_JUMP_STACK_AUX_COLUMNS(X)                                                \
  X(RunningProductPermArg) X(ClockJumpDifferenceLookupLogDerivative)

// Limb columns run from limb 3 (most significant) to limb 0 within each state element.
#define ORVIK_AIR_HASH_MAIN_COLUMNS(X)                                                     \
  X(Mode) X(CurrentInstruction) X(RoundNumber)                                             \
  X(State0Limb3In) X(State0Limb2In) X(State0Limb1In) X(State0Limb0In)                      \
  X(State1Limb3In) X(State1Limb2In) X(State1Limb1In) X(State1Limb0In)                      \
  X(State2Limb3In) X(State2Limb2In) X(State2Limb1In) X(State2Limb0In)                      \
  X(State3Limb3In) X(State3Limb2In) X(State3Limb1In) X(State3Limb0In)                      \
  X(State0Limb3Out) X(State0Limb2Out) X(State0Limb1Out) X(State0Limb0Out)                  \
  X(State1Limb3Out) X(State1Limb2Out) X(State1Limb1Out) X(State1Limb0Out)                  \
  X(State2Limb3Out) X(State2Limb2Out) X(State2Limb1Out) X(State2Limb0Out)                  \
  X(State3Limb3Out) X(State3Limb2Out) X(State3Limb1Out) X(State3Limb0Out)                  \
  X(State4) X(State5) X(State6) X(State7) X(State8) X(State9) X(State10) X(State11)        \
  X(State12) X(State13) X(State14) X(State15)                                              \
  X(State0HighGapInverse) X(State1HighGapInverse) X(State2HighGapInverse)                  \
  X(State3HighGapInverse)                                                                  \
  X(RoundConstant0) X(RoundConstant1) X(RoundConstant2) X(RoundConstant3)                  \
  X(RoundConstant4) X(RoundConstant5) X(RoundConstant6) X(RoundConstant7)                  \
  X(RoundConstant8) X(RoundConstant9) X(RoundConstant10) X(RoundConstant11)                \
  X(RoundConstant12) X(RoundConstant13) X(RoundConstant14) X(RoundConstant15)
#define ORVIK_AIR_HASH_AUX_COLUMNS(X)                                                      \
  X(ReceiveChunkRunningEvaluation) X(HashInputRunningEvaluation)                           \
  X(HashDigestRunningEvaluation) X(SpongeRunningEvaluation)                                \
  X(State0Limb3CascadeLogDerivative) X(State0Limb2CascadeLogDerivative)                    \
  X(State0Limb1CascadeLogDerivative) X(State0Limb0CascadeLogDerivative)                    \
  X(State1Limb3CascadeLogDerivative) X(State1Limb2CascadeLogDerivative)                    \
  X(State1Limb1CascadeLogDerivative) X(State1Limb0CascadeLogDerivative)                    \
  X(State2Limb3CascadeLogDerivative) X(State2Limb2CascadeLogDerivative)                    \
  X(State2Limb1CascadeLogDerivative) X(State2Limb0CascadeLogDerivative)                    \
  X(State3Limb3CascadeLogDerivative) X(State3Limb2CascadeLogDerivative)                    \
  X(State3Limb1CascadeLogDerivative) X(State3Limb0CascadeLogDerivative)

#define ORVIK_AIR_CASCADE_MAIN_COLUMNS(X)                                                  \
  X(IsPadding) X(InputHighByte) X(InputLowByte) X(OutputHighByte) X(OutputLowByte)         \
  X(LookupMultiplicity)
#define ORVIK_AIR_CASCADE_AUX_COLUMNS(X)                                                   \
  X(HashTableServerLogDerivative) X(LookupTableClientLogDerivative)

#define ORVIK_AIR_LOOKUP_MAIN_COLUMNS(X)                                                   \
  X(IsPadding) X(InputByte) X(OutputByte) X(LookupMultiplicity)
#define ORVIK_AIR_LOOKUP_AUX_COLUMNS(X)                                                    \
  X(CascadeTableServerLogDerivative) X(PublicRunningEvaluation)

#define ORVIK_AIR_U32_MAIN_COLUMNS(X)                                                      \
  X(IsSectionStart) X(ShiftCount) X(ShiftCountMinus33Inverse) X(CurrentInstruction)        \
  X(LeftOperand) X(LeftOperandInverse) X(RightOperand) X(RightOperandInverse) X(Result)    \
  X(LookupMultiplicity)
#define ORVIK_AIR_U32_AUX_COLUMNS(X) X(U32LookupServerLogDerivative)
// clang-format on

// Whether a column enum names main (BFieldElement) or auxiliary (XFieldElement) columns.
enum class ColumnKind { Main, Aux };

// Specialised below for every column enum: its table, its kind and its names by index.
template <typename Column>
struct ColumnTraits;

template <typename Column>
concept TableColumn = std::is_enum_v<Column> && requires {
  { ColumnTraits<Column>::kTable } -> std::convertible_to<TableId>;
  { ColumnTraits<Column>::kKind } -> std::convertible_to<ColumnKind>;
};
template <typename Column>
concept MainColumn = TableColumn<Column> && ColumnTraits<Column>::kKind == ColumnKind::Main;
template <typename Column>
concept AuxColumn = TableColumn<Column> && ColumnTraits<Column>::kKind == ColumnKind::Aux;

#define ORVIK_AIR_COLUMN_ENUMERATOR(name) name,
#define ORVIK_AIR_COLUMN_NAME(name) #name,
#define ORVIK_AIR_DEFINE_COLUMNS(Enum, table, kind, LIST)                       \
  enum class Enum : std::size_t { LIST(ORVIK_AIR_COLUMN_ENUMERATOR) };          \
  template <>                                                                   \
  struct ColumnTraits<Enum> {                                                   \
    static constexpr TableId kTable = TableId::table;                           \
    static constexpr ColumnKind kKind = ColumnKind::kind;                       \
    static constexpr std::string_view kNames[] = {LIST(ORVIK_AIR_COLUMN_NAME)}; \
    static constexpr std::size_t kCount = std::size(kNames);                    \
  };

ORVIK_AIR_DEFINE_COLUMNS(ProgramMainColumn, Program, Main, ORVIK_AIR_PROGRAM_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(ProgramAuxColumn, Program, Aux, ORVIK_AIR_PROGRAM_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(ProcessorMainColumn, Processor, Main, ORVIK_AIR_PROCESSOR_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(ProcessorAuxColumn, Processor, Aux, ORVIK_AIR_PROCESSOR_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(OpStackMainColumn, OpStack, Main, ORVIK_AIR_OP_STACK_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(OpStackAuxColumn, OpStack, Aux, ORVIK_AIR_OP_STACK_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(RamMainColumn, Ram, Main, ORVIK_AIR_RAM_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(RamAuxColumn, Ram, Aux, ORVIK_AIR_RAM_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(JumpStackMainColumn, JumpStack, Main, ORVIK_AIR_JUMP_STACK_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(JumpStackAuxColumn, JumpStack, Aux, ORVIK_AIR_JUMP_STACK_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(HashMainColumn, Hash, Main, ORVIK_AIR_HASH_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(HashAuxColumn, Hash, Aux, ORVIK_AIR_HASH_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(CascadeMainColumn, Cascade, Main, ORVIK_AIR_CASCADE_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(CascadeAuxColumn, Cascade, Aux, ORVIK_AIR_CASCADE_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(LookupMainColumn, Lookup, Main, ORVIK_AIR_LOOKUP_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(LookupAuxColumn, Lookup, Aux, ORVIK_AIR_LOOKUP_AUX_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(U32MainColumn, U32, Main, ORVIK_AIR_U32_MAIN_COLUMNS)
ORVIK_AIR_DEFINE_COLUMNS(U32AuxColumn, U32, Aux, ORVIK_AIR_U32_AUX_COLUMNS)

#undef ORVIK_AIR_DEFINE_COLUMNS
#undef ORVIK_AIR_COLUMN_NAME
#undef ORVIK_AIR_COLUMN_ENUMERATOR

// The section a hash-table row belongs to: the value of its `Mode` column. The constraint
// source names the modes by these names (`mode(Sponge)`).
enum class HashTableMode : uint64_t { Padding = 0, ProgramHashing = 1, Sponge = 2, Hash = 3 };
inline constexpr std::array<std::string_view, 4> kHashTableModeNames = {"Padding", "ProgramHashing",
                                                                        "Sponge", "Hash"};
static_assert(kHashTableModeNames[static_cast<std::size_t>(HashTableMode::Hash)] == "Hash");

// The table-local index of a column (0 for the table's first column).
template <TableColumn Column>
[[nodiscard]] constexpr std::size_t local_index(Column c) {
  return static_cast<std::size_t>(c);
}

// The column's own name, unqualified ("Clock").
template <TableColumn Column>
[[nodiscard]] constexpr std::string_view column_name(Column c) {
  return ColumnTraits<Column>::kNames[local_index(c)];
}

// The column k places after `first` in its table (StackRegister0 shifted by 3 is
// StackRegister3). REQUIRES: local_index(first) + k < the table's width.
template <TableColumn Column>
[[nodiscard]] constexpr Column shifted(Column first, std::size_t k) {
  return static_cast<Column>(local_index(first) + k);
}

// The number of columns a column enum has (the table's main or aux width).
template <TableColumn Column>
inline constexpr std::size_t kColumnCount = ColumnTraits<Column>::kCount;

}  // namespace orvik_air::table
