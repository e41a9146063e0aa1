#include "veltor_native/rpc/json_text.h"

namespace veltor_native::rpc {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace veltor_native::rpc
