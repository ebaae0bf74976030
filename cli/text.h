#pragma once

#include "generator/message_text.h"

namespace mimeon::cli {

using generator::cat;

}  // namespace mimeon::cli
