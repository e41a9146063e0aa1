// The assembler on a large generated program: tokenizing, and tokens to labelled instructions.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <iterator>
#include <random>
#include <string>

#include "orvik_isa/parser/parser.h"

namespace {

using orvik_isa::instruction::kInstructionInfo;

// A listing in the style of generated code: labels, calls, instructions with every kind of
// argument, type hints, error ids and comments, `n_lines` lines.
std::string generated_program(int n_lines) {
  // The fixed seed makes the text a function of n_lines alone, so BM_Tokenize at 1 << 16 and
  // BM_TokenizeAndConvert work on the same program and their times can be compared.
  std::mt19937_64 rng(7);
  std::string text;
  for (int line = 0; line < n_lines; ++line) {
    // Cases 0 to 5 write a whole line and `continue` past the instruction code below. The other
    // ten of sixteen values fall through to it, so about five lines in eight come from the
    // instruction table.
    switch (rng() % 16) {
      case 0: fmt::format_to(std::back_inserter(text), "fn_{}:\n", line); continue;
      case 1:
        fmt::format_to(std::back_inserter(text), "  call fn_{}\n", rng() % (line + 1));
        continue;
      case 2: text += "  hint ptr: Vec<u32, Digest> = stack[0..5]\n"; continue;
      case 3:
        fmt::format_to(std::back_inserter(text), "  assert error_id {}\n", rng() % 1000);
        continue;
      case 4: text += "  // " + std::string(40, 'c') + "\n"; continue;
      // Two instructions share this line, with a negative argument and 2^32 written with leading
      // zeros.
      case 5: text += "  push -1 addi 00000000000004294967296\n"; continue;
      default: break;
    }
    // Rows are drawn evenly from the table, so a change to the table also changes the generated
    // text.
    const auto& info = kInstructionInfo[rng() % kInstructionInfo.size()];
    text += "  ";
    text += info.mnemonic;
    switch (info.argument) {
      case orvik_isa::instruction::ArgumentKind::kWordCount:
        fmt::format_to(std::back_inserter(text), " {}", 1 + rng() % 5);
        break;
      case orvik_isa::instruction::ArgumentKind::kStackRegister:
        fmt::format_to(std::back_inserter(text), " {}", rng() % 16);
        break;
      case orvik_isa::instruction::ArgumentKind::kElement:
        fmt::format_to(std::back_inserter(text), " {}", rng() % 100000);
        break;
      case orvik_isa::instruction::ArgumentKind::kDestination: text += " fn_0"; break;
      case orvik_isa::instruction::ArgumentKind::kNone: break;
    }
    text += "\n";
  }
  return text;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string text = generated_program(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto tokens = orvik_isa::parser::tokenize(text);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tokenize)->Arg(1 << 10)->Arg(1 << 16);

void BM_TokenizeAndConvert(benchmark::State& state) {
  const std::string text = generated_program(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Starts from the text again, so the time includes tokenizing.
    auto items = orvik_isa::parser::parse_or_panic(text);
    benchmark::DoNotOptimize(items);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeAndConvert)->Arg(1 << 16);

}  // namespace
