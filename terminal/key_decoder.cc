#include "terminal/key_decoder.h"

#include <string_view>

#include "console/cp437.h"

namespace mimeon {

namespace {

constexpr std::uint8_t escapeByte = 27;

Key characterKey(std::uint8_t code) {
    return code == 0 ? Key{0, KeyName::noCharacter} : Key{code, KeyName::character};
}

// Left arrow, unmodified or with Shift only.
constexpr std::array<std::string_view, 4> leftArrowParameters{"", "1", "1;1", "1;2"};
// Bracketed paste start and end; paste mode is never asked for, so they are dropped.
constexpr std::array<std::string_view, 2> pasteMarkers{"200", "201"};

bool isOneOf(std::string_view text, const auto& table) {
    for (std::string_view entry : table) {
        if (text == entry) return true;
    }
    return false;
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
    switch (state_) {
        case State::ground: ground(byte); break;
        case State::escape: afterEscape(byte); break;
        case State::sequence: inSequence(byte); break;
        case State::utf8: inUtf8(byte); break;
    }
}

std::optional<Key> KeyDecoder::next() {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::timeOut() {
    switch (state_) {
        case State::ground: return;
        case State::escape: emit(Key{escapeByte, KeyName::character}); break;
        case State::sequence:
        case State::utf8: emitNoCharacter(); break;
    }
    state_ = State::ground;
}

void KeyDecoder::emit(Key key) { keys_.push_back(key); }

void KeyDecoder::emitNoCharacter() { emit(Key{0, KeyName::noCharacter}); }

void KeyDecoder::ground(std::uint8_t byte) {
    if (byte == escapeByte) {
        state_ = State::escape;
    } else if (byte == 127) {
        emit(Key{8, KeyName::character});
    } else if (byte >= 0x80 && utf8_) {
        altHeld_ = false;
        startUtf8(byte);
    } else {
        emit(characterKey(byte));
    }
}

void KeyDecoder::afterEscape(std::uint8_t byte) {
    if (byte == escapeByte) {
        emit(Key{escapeByte, KeyName::character});  // still in the escape state for the second one
        return;
    }
    if (byte < 0x20 || byte == 127) {
        // Two keys: Esc then Enter typed quickly, or arriving in one packet over a slow link,
        // must not lose the Enter. Alt with Enter, Tab or Backspace is given up for it.
        state_ = State::ground;
        emit(Key{escapeByte, KeyName::character});
        ground(byte);
        return;
    }
    if (byte == '[' || byte == 'O') {
        state_ = State::sequence;
        parameterCount_ = 0;
        parametersOverflowed_ = false;
        hasIntermediate_ = false;
        return;
    }
    state_ = State::ground;
    if (byte >= 0x80 && utf8_) {
        altHeld_ = true;
        startUtf8(byte);
        return;
    }
    emitNoCharacter();  // Alt and a key
}

void KeyDecoder::inSequence(std::uint8_t byte) {
    if (byte >= 0x30 && byte <= 0x3F && !hasIntermediate_) {  // parameter bytes
        if (parameterCount_ < keptParameters) {
            parameters_[parameterCount_++] = static_cast<char>(byte);
        } else {
            parametersOverflowed_ = true;
        }
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {  // intermediate bytes
        hasIntermediate_ = true;
        return;
    }
    state_ = State::ground;
    if (byte >= 0x40 && byte <= 0x7E) {
        finishSequence(byte);
        return;
    }
    // Anything else cuts the sequence short; the byte then counts on its own.
    emitNoCharacter();
    ground(byte);
}

void KeyDecoder::finishSequence(std::uint8_t finalByte) {
    const std::string_view parameters(parameters_.data(), parameterCount_);
    const bool plain = !parametersOverflowed_ && !hasIntermediate_;
    if (plain && finalByte == 'D' && isOneOf(parameters, leftArrowParameters)) {
        emit(Key{0, KeyName::leftArrow});
    } else if (plain && finalByte == '~' && isOneOf(parameters, pasteMarkers)) {
        // dropped
    } else {
        emitNoCharacter();
    }
}

void KeyDecoder::startUtf8(std::uint8_t byte) {
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        continuationsLeft_ = 1;
        codePoint_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        continuationsLeft_ = 2;
        codePoint_ = byte & 0x0Fu;
        if (byte == 0xE0) lowest_ = 0xA0;   // overlong below U+0800
        if (byte == 0xED) highest_ = 0x9F;  // surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        continuationsLeft_ = 3;
        codePoint_ = byte & 0x07u;
        if (byte == 0xF0) lowest_ = 0x90;   // overlong below U+10000
        if (byte == 0xF4) highest_ = 0x8F;  // beyond U+10FFFF
    } else {
        // A stray continuation byte, C0, C1 or F5 to FF: a piece of its own.
        emitNoCharacter();
        return;
    }
    state_ = State::utf8;
}

void KeyDecoder::inUtf8(std::uint8_t byte) {
    if (byte < lowest_ || byte > highest_) {
        state_ = State::ground;
        emitNoCharacter();  // the character cut off so far
        ground(byte);
        return;
    }
    codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (--continuationsLeft_ > 0) return;
    state_ = State::ground;
    const auto code = unicodeToCp437(codePoint_);
    if (altHeld_ || !code) {
        emitNoCharacter();
    } else {
        emit(characterKey(*code));
    }
}

}  // namespace mimeon
