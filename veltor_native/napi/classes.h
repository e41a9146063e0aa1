// The two JavaScript classes of the module.
#pragma once

#include "veltor_native/napi/frames.h"

namespace veltor_native::napi {

inline constexpr ClassInfo kWalletManager{"WalletManager",
                                          {0x5d1c'93a0'7e42'4b1fULL, 0x9a3e'0c11'64f2'd8b7ULL}};
inline constexpr ClassInfo kSimpleTransactionBuilder{
    "SimpleTransactionBuilder", {0x2b7f'e8d4'1c09'4a63ULL, 0xb4d1'77a2'3e5c'90f8ULL}};

}  // namespace veltor_native::napi
