#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "console/host.h"

namespace mimeon {

// Turns the bytes a terminal sends for key presses into Keys, one byte at a time. No I/O and no
// clock: when the bytes so far end inside a key (a lone Esc, an escape sequence, a UTF-8
// character), incomplete() says so, and the host either feeds the next byte or, when none comes
// within a short wait, calls timeOut().
//
// What each form becomes:
//   CR (Enter) 13; LF (Ctrl-Enter) 10; DEL and Ctrl-H both 8 (Backspace); Tab 9; NUL is a key
//   without a character; every other control code is itself.
//   Esc followed by nothing within the wait: 27. Esc Esc: 27, and the second Esc starts afresh.
//   CSI D and SS3 D, also CSI 1 D, CSI 1;1 D and CSI 1;2 D (Shift): Left arrow, code 0. Ctrl, Alt
//   and other modified Left arrows are other keys (as on a PC keyboard, where Ctrl-Left is a key
//   of its own): code 0, no character.
//   Every other CSI or SS3 sequence, whole: one key, code 0, no character. The paste markers
//   CSI 200~ and CSI 201~ give no key at all.
//   Esc followed by a control code (Enter, Tab, Backspace's DEL, Ctrl-H, NUL, ...): Esc, then that
//   key, so that Esc and Enter arriving together are never one key.
//   Esc followed by any other byte (an Alt combination): one key, code 0, no character; with a
//   UTF-8 character after the Esc, the whole character is taken into that one key.
//   A sequence cut short (a stray control code or Esc inside it, or the wait running out) is
//   settled as one key without a character, and the byte that cut it is then read as usual.
//   Parameters longer than the decoder keeps are still read up to the final byte, but not kept.
//   In UTF-8 mode: a character that code page 437 has becomes its code; one that it has not, and
//   each ill-formed piece (stray continuation byte, bad lead byte, overlong form, surrogate, cut
//   off character), becomes a key without a character, code 0.
//   Otherwise bytes 128 to 255 are taken as codes as they are.
class KeyDecoder {
public:
    explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

    void feed(std::uint8_t byte);
    // The next decoded key, oldest first.
    std::optional<Key> next();
    // The bytes fed so far end in the middle of a key.
    bool incomplete() const { return state_ != State::ground; }
    // No byte came within the short wait: what is incomplete becomes keys.
    void timeOut();

private:
    enum class State : std::uint8_t { ground, escape, sequence, utf8 };

    void ground(std::uint8_t byte);
    void afterEscape(std::uint8_t byte);
    void inSequence(std::uint8_t byte);
    void inUtf8(std::uint8_t byte);
    void startUtf8(std::uint8_t byte);
    void finishSequence(std::uint8_t finalByte);
    void emit(Key key);
    void emitNoCharacter();

    bool utf8_;
    State state_ = State::ground;
    std::deque<Key> keys_;

    // Escape sequence in progress: its parameter bytes (as far as kept) and whether more came.
    static constexpr std::size_t keptParameters = 16;
    std::array<char, keptParameters> parameters_{};
    std::size_t parameterCount_ = 0;
    bool parametersOverflowed_ = false;
    bool hasIntermediate_ = false;

    // UTF-8 character in progress.
    char32_t codePoint_ = 0;
    int continuationsLeft_ = 0;
    std::uint8_t lowest_ = 0x80;   // range of the next continuation byte
    std::uint8_t highest_ = 0xBF;
    bool altHeld_ = false;  // the character came right after an Esc
};

}  // namespace mimeon
