#include "renderer.h"

namespace mimeon {
Renderer::Renderer(GlyphMode, int, int) {}
void Renderer::resize(int, int) {}
void Renderer::invalidate() {}
std::string Renderer::frame(const Screen&) { return {}; }
std::string Renderer::enterSequence() { return {}; }
std::string Renderer::leaveSequence() { return {}; }
}  // namespace mimeon
