/*
 * Emulates a terminal in memory with libvterm, so that a test can ask what a program's output
 * would look like. Bytes enter through feed(), which first scans them for the modes kept here and
 * then hands them to libvterm. While it parses, libvterm calls back into the object to record
 * cursor visibility, the alternate screen and its own answers to queries, which wait until
 * takeReplies() collects them. The reading methods ask libvterm for the current state each time;
 * rows and columns count from 1 here but from 0 in libvterm.
 */
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

namespace mimeon {

namespace {

// The default test comes first because libvterm marks a default colour with a flag beside its
// indexed or RGB type, so a default would also pass one of the later tests. For a default the
// result stays as constructed.
VtermColor colorOf(const VTermColor& color, bool foreground) {
    VtermColor result;
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return result;
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        result.kind = VtermColor::Kind::indexed;
        result.index = color.indexed.idx;
    } else {
        result.kind = VtermColor::Kind::rgb;
        result.red = color.rgb.red;
        result.green = color.rgb.green;
        result.blue = color.rgb.blue;
    }
    return result;
}

}  // namespace

// libvterm passes back the `user` pointer given at registration, here the VtermScreen itself, so
// the object must stay at the same address while vt_ lives.
struct VtermScreen::Callbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
        if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean != 0;
        // Nonzero tells libvterm that the property was accepted.
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user) {
        static_cast<VtermScreen*>(user)->replies_.append(bytes, length);
    }
    static constexpr VTermScreenCallbacks screen{
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = settermprop,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
};

VtermScreen::VtermScreen(int rows, int columns) {
    vt_ = vterm_new(rows, columns);
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Registered before the reset below, which already reports properties such as cursor
    // visibility through settermprop.
    vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
    // Without this libvterm keeps no second buffer, and a program's switch to the alternate screen
    // would not change the cells.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

// This also frees the screen and state layers obtained from vt_.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
    scanPrivateModes(bytes);
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

// libvterm keeps autowrap to itself and ignores synchronized update, so the DEC private mode
// settings (CSI ? Pn ; ... h/l) are followed here too.
void VtermScreen::scanPrivateModes(std::string_view bytes) {
    // A sequence may be split between two feeds: after "ESC[?20" the next "26h" is joined to it
    // and read as mode 2026. Only this scan sees the kept bytes again; libvterm remembers its own
    // partial input.
    std::string data = pendingSequence_;
    data.append(bytes);
    pendingSequence_.clear();
    std::size_t i = 0;
    while ((i = data.find('\x1b', i)) != std::string::npos) {
        std::size_t j = i + 1;
        if (j < data.size() && data[j] == 'c') {  // full reset
            autowrap_ = true;
            synchronizedUpdate_ = false;
        }
        // The tests run left to right, so data[j] is read only within range. The search resumes at
        // j, not after it, so that an ESC directly following another ESC is still examined.
        if (j >= data.size() || data[j] != '[' || ++j >= data.size() || data[j] != '?') {
            if (j >= data.size()) pendingSequence_ = data.substr(i);
            i = j;
            continue;
        }
        ++j;
        std::size_t paramsStart = j;
        while (j < data.size() && ((data[j] >= '0' && data[j] <= '9') || data[j] == ';')) ++j;
        if (j >= data.size()) {
            pendingSequence_ = data.substr(i);
            break;
        }
        if (data[j] == 'h' || data[j] == 'l') {
            bool set = data[j] == 'h';
            std::string_view params(data.data() + paramsStart, j - paramsStart);
            // One sequence can set several modes: "7;2026" yields "7", then "2026", and both take
            // the same h or l.
            while (!params.empty()) {
                std::size_t end = params.find(';');
                std::string_view number = params.substr(0, end);
                if (number == "7") autowrap_ = set;
                if (number == "2026") synchronizedUpdate_ = set;
                params.remove_prefix(end == std::string_view::npos ? params.size() : end + 1);
            }
        }
        i = j + 1;
    }
}

void VtermScreen::resize(int rows, int columns) {
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
}

int VtermScreen::rows() const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return rows;
}

int VtermScreen::columns() const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return columns;
}

VtermCell VtermScreen::cell(int row, int column) const {
    if (row < 1 || row > rows() || column < 1 || column > columns())
        throw std::out_of_range("cell outside the terminal");
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    VtermCell result;
    for (std::uint32_t c : raw.chars) {
        // The characters end at the first 0; 0xFFFFFFFF marks the right half of a wide character,
        // which therefore gets no characters of its own.
        if (c == 0 || c == 0xFFFFFFFFu) break;
        result.characters.push_back(static_cast<char32_t>(c));
    }
    result.width = raw.width;
    result.foreground = colorOf(raw.fg, true);
    result.background = colorOf(raw.bg, false);
    result.bold = raw.attrs.bold != 0;
    result.blink = raw.attrs.blink != 0;
    result.reverse = raw.attrs.reverse != 0;
    result.underline = raw.attrs.underline != 0;
    result.italic = raw.attrs.italic != 0;
    return result;
}

std::string VtermScreen::rowText(int row) const {
    std::string text;
    // One code point is added per cell, so combining characters stored after the first do not each
    // add text.
    for (int column = 1; column <= columns(); ++column) text += utf8(cell(row, column).glyph());
    return text;
}

std::string VtermScreen::screenText() const {
    std::string text;
    for (int row = 1; row <= rows(); ++row) text += rowText(row) + '\n';
    return text;
}

int VtermScreen::cursorRow() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return position.row + 1;
}

int VtermScreen::cursorColumn() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return position.col + 1;
}

bool VtermScreen::cursorVisible() const { return cursorVisible_; }

std::string VtermScreen::takeReplies() {
    std::string replies = std::move(replies_);
    // A moved-from string has no guaranteed content, so it is cleared to keep old replies from
    // being returned twice.
    replies_.clear();
    return replies;
}

// Encodes one code point in one to four bytes: the lead byte holds the top bits and each following
// byte six more. U+20AC takes the three-byte branch and gives E2 82 AC.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace mimeon
