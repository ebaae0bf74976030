#include "terminal.h"

namespace mimeon {
std::unique_ptr<Terminal> Terminal::open(std::string& why) {
    why = "no terminal layer yet";
    return nullptr;
}
Terminal::~Terminal() = default;
void Terminal::present(const Screen&) {}
Key Terminal::readKey() { return Key{13, KeyName::character}; }
void Terminal::restore() {}
TimeOfDay SystemClock::localTimeOfDay() { return {}; }
}  // namespace mimeon
