/*
 * Builds the accumulator's record descriptor on first use and offers it by reference or wrapped as
 * an object type holding its own copy.
 */
#include "oasm_lib/structure/auto_generated_oasm_object_implementations.h"

#include "oasm_lib/data_type/data_type.h"

namespace oasm_lib::structure::auto_generated_oasm_object_implementations {

using data_type::DataType;
using oasm_object::OasmObject;
using oasm_object::OasmStruct;

const OasmStruct& mmr_accumulator() {
  // The descriptor is never deleted, so the returned reference stays valid until the program ends.
  static const OasmStruct* const kAccumulator =
      new OasmStruct("FakeMmrAccumulator",
                     {{"leaf_count", OasmObject::primitive(DataType::U64())},
                      {"peaks", OasmObject::list(OasmObject::primitive(DataType::Digest()))}});
  return *kAccumulator;
}

OasmObject mmr_accumulator_object() { return OasmObject::record(mmr_accumulator()); }

}  // namespace oasm_lib::structure::auto_generated_oasm_object_implementations
