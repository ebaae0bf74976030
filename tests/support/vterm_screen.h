#pragma once

// A real terminal emulator (libvterm) to read back what the program or the renderer wrote:
// feed it the bytes a terminal would receive, then ask for cells, colours and the cursor.
// Positions are 1-based (row, column), like the console's own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace mimeon {

struct VtermColor {
    enum class Kind : std::uint8_t { terminalDefault, indexed, rgb };
    Kind kind = Kind::terminalDefault;
    int index = -1;                             // palette index 0-255 when indexed, else -1
    std::uint8_t red = 0, green = 0, blue = 0;  // when rgb
    friend bool operator==(const VtermColor&, const VtermColor&) = default;
};

struct VtermCell {
    std::u32string characters;  // empty for a cell never written (or erased)
    int width = 1;
    VtermColor foreground;
    VtermColor background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool italic = false;
    // The first character, or a space for an empty cell.
    char32_t glyph() const { return characters.empty() ? U' ' : characters.front(); }
};

class VtermScreen {
public:
    VtermScreen(int rows, int columns);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Bytes as a terminal would receive them (UTF-8 mode).
    void feed(std::string_view bytes);
    // The terminal window changed size (contents kept as libvterm keeps them).
    void resize(int rows, int columns);

    int rows() const;
    int columns() const;
    VtermCell cell(int row, int column) const;
    // A row as UTF-8, one glyph per column (empty cells as spaces), no trailing trim.
    std::string rowText(int row) const;
    // Every row followed by '\n'.
    std::string screenText() const;

    int cursorRow() const;
    int cursorColumn() const;
    bool cursorVisible() const;
    bool autowrap() const { return autowrap_; }
    // True while a synchronized update (CSI ? 2026 h) is open; libvterm itself ignores the mode.
    bool synchronizedUpdate() const { return synchronizedUpdate_; }
    bool altScreen() const { return altScreen_; }
    // The bytes the terminal sent back (answers to queries such as CSI 6 n), taken and cleared.
    std::string takeReplies();

private:
    struct Callbacks;
    void scanPrivateModes(std::string_view bytes);

    ::VTerm* vt_ = nullptr;
    ::VTermScreen* screen_ = nullptr;
    bool cursorVisible_ = true;
    bool autowrap_ = true;
    bool synchronizedUpdate_ = false;
    bool altScreen_ = false;
    std::string replies_;
    std::string pendingSequence_;  // a CSI ? ... sequence cut between two feeds
};

// UTF-8 encoding of one character (for building expected texts).
std::string utf8(char32_t character);

}  // namespace mimeon
