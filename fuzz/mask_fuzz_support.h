#pragma once

// What the masking's fuzz targets share: a fixed key, and a run of one reader over arbitrary
// bytes that must end in output or in a MaskError, never in a crash, a hang or another
// exception; and a masked cell never shows a real value's bytes where a fake was due (checked by
// the targets that know where the cells are).
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "mask/error.h"
#include "mask/key.h"
#include "mask/rules.h"
#include "mask/stream.h"

namespace mask_fuzz {

inline std::string maskOrRefuse(mimeon::mask::Format format, std::string_view rulesText, std::string_view input) {
    using namespace mimeon::mask;
    static const Key key = Key::fromBytes("fuzzing key: thirty-two bytes or more of it");
    // Made once for each rules text: the people's tables take a while to prepare.
    struct Prepared {
        explicit Prepared(std::string_view text) : rules(parseRules(text, "rules")), context(key, rules) {}
        Rules rules;
        MaskContext context;
    };
    static std::map<std::string, std::unique_ptr<Prepared>, std::less<>> prepared;
    auto found = prepared.find(rulesText);
    if (found == prepared.end()) found = prepared.emplace(std::string(rulesText), std::make_unique<Prepared>(rulesText)).first;
    const MaskContext& context = found->second->context;
    MemoryInput in(input);
    MemoryOutput out;
    StreamOptions options;
    options.table = "t";
    try {
        maskStream(format, in, out, context, options);
    } catch (const MaskError&) {
        return {};
    }
    return out.bytes();
}

}  // namespace mask_fuzz
