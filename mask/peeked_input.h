/*
 * Fills a buffer from the inner input on construction, then serves reads from it until at_ reaches
 * its end, and from the inner input after that.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "mask/stream.h"

namespace mimeon::mask {

// An input whose first bytes were read ahead (to tell its format) and are given again first.
class PeekedInput final : public Input {
public:
    explicit PeekedInput(Input& inner, std::size_t ahead = 4096) : inner_(inner) {
        head_.resize(ahead);
        std::size_t got = 0;
        while (got < ahead) {
            const std::size_t n = inner_.read(head_.data() + got, ahead - got);
            // A short read does not end the loop, only 0 does; an input of 10 bytes leaves got at
            // 10.
            if (n == 0) break;
            got += n;
        }
        head_.resize(got);
    }
    const std::string& head() const { return head_; }
    std::size_t read(char* into, std::size_t size) override {
        if (at_ < head_.size()) {
            // One call never mixes the two sources: with 100 bytes left, a request for 4096
            // returns 100.
            const std::size_t n = std::min(size, head_.size() - at_);
            std::memcpy(into, head_.data() + at_, n);
            at_ += n;
            return n;
        }
        return inner_.read(into, size);
    }

private:
    Input& inner_;
    std::string head_;
    std::size_t at_ = 0;
};

}  // namespace mimeon::mask
