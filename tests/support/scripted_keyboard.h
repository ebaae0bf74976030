#pragma once

// A keyboard for tests: it hands out a fixed script of key presses in order and throws
// ScriptExhausted once the script has run out, so a program under test that wants one key
// more than the script holds fails at once instead of waiting for ever.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

namespace mimeon {

inline constexpr Key enterKey{13, KeyName::character};
inline constexpr Key backspaceKey{8, KeyName::character};
inline constexpr Key escapeKey{27, KeyName::character};
inline constexpr Key leftArrowKey{0, KeyName::leftArrow};
// Any key without a character (Right arrow, Home, F1, ...): code 0.
inline constexpr Key rightArrowKey{0, KeyName::noCharacter};

// The key that types this character (its code, as an unsigned byte).
constexpr Key characterKey(char c) { return Key{static_cast<std::uint8_t>(c), KeyName::character}; }

// One character key per character of `text`, in order. "\r" is Enter, "\b" Backspace and
// "\x1b" Esc, as on the keyboard itself.
inline std::vector<Key> keysOf(std::string_view text) {
    std::vector<Key> keys;
    keys.reserve(text.size());
    for (char c : text) keys.push_back(characterKey(c));
    return keys;
}

// The keys of one reply: `text`, then Enter.
inline std::vector<Key> replyKeys(std::string_view text) {
    auto keys = keysOf(text);
    keys.push_back(enterKey);
    return keys;
}

class ScriptExhausted : public std::runtime_error {
public:
    explicit ScriptExhausted(std::size_t keysRead)
        : std::runtime_error("scripted keyboard ran out of keys after " + std::to_string(keysRead) + " keys") {}
};

class ScriptedKeyboard : public Keyboard {
public:
    ScriptedKeyboard() = default;
    explicit ScriptedKeyboard(std::span<const Key> keys) { add(keys); }
    ScriptedKeyboard(std::initializer_list<Key> keys) { add(std::span<const Key>(keys.begin(), keys.size())); }
    explicit ScriptedKeyboard(std::string_view text) { type(text); }

    void add(Key key) { script_.push_back(key); }
    void add(std::span<const Key> keys) { script_.insert(script_.end(), keys.begin(), keys.end()); }
    void add(std::initializer_list<Key> keys) { add(std::span<const Key>(keys.begin(), keys.size())); }
    // Appends one character key per character of `text`.
    void type(std::string_view text) { add(keysOf(text)); }
    // Appends `text` and Enter.
    void reply(std::string_view text) { add(replyKeys(text)); }

    Key readKey() override {
        if (script_.empty()) throw ScriptExhausted(keysRead_);
        const Key key = script_.front();
        script_.pop_front();
        ++keysRead_;
        return key;
    }

    std::size_t remaining() const { return script_.size(); }
    std::size_t keysRead() const { return keysRead_; }

private:
    std::deque<Key> script_;
    std::size_t keysRead_ = 0;
};

}  // namespace mimeon
