#pragma once

// A sink that takes every byte and keeps none: for fuzz targets that check a writer ends well,
// not what it wrote.
#include <string_view>

#include "generator/sink.h"

namespace fuzz_support {

class DiscardSink final : public mimeon::generator::Sink {
public:
    void write(std::string_view) override {}
    void finish() override {}
};

}  // namespace fuzz_support
