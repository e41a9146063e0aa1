/*
 * Throws a Panic marked as fixed text, whatever the message holds.
 */
#include "lumera/panic.h"

namespace lumera {

void panic(const std::string& message) { throw Panic(message, Panic::Text::kFixed); }

}  // namespace lumera
