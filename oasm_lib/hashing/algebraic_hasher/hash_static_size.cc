#include "oasm_lib/hashing/algebraic_hasher/hash_static_size.h"

#include "oasm_lib/assembly/template.h"
#include "oasm_lib/hashing/absorb_multiple_static_size.h"

namespace oasm_lib::hashing::algebraic_hasher {

using data_type::DataType;

HashStaticSize::HashStaticSize(uint64_t size)
    : DeclaredSnippet(
          {.entrypoint =
               assembly::fill("oasmlib_hashing_algebraic_hasher_hash_static_size_{}", size),
           .inputs = {{DataType::VoidPointer(), "*addr"}},
           .outputs = {{DataType::Digest(), "digest"}, {DataType::VoidPointer(), "*addr + size"}}}),
      size_(size) {}

// [addr + size, rate 9 … 0] → drop rate words 6 … 9 through swap 6 / pop 1, bring the pointer
// up with the last swap 6, drop rate word 5: [digest, addr + size].
std::vector<LabelledInstruction> HashStaticSize::code(library::Library& library) const {
  const std::string absorb = library.import(AbsorbMultipleStaticSize(size_));
  return assembly::code(
      "{}:  sponge_init  call {}  sponge_squeeze  swap  6  pop  1  swap  6  pop  1  swap  6  "
      "pop  1  swap  6  pop  1  swap  6  swap  1  pop  1  return ",
      entrypoint(), absorb);
}

}  // namespace oasm_lib::hashing::algebraic_hasher
