// The floor for start-up and for the echo: a program linked statically that writes the bytes it is
// given (the first frame another program wrote) to standard output, the terminal, and ends; or,
// with "echo", then takes the terminal in raw mode and echoes each digit typed, and Backspace as
// BS, space, BS, in one write each, until Enter. Nothing starts faster and still shows that frame,
// and nothing echoes faster on the same terminal.
//
// Usage: first_frame_floor BYTES [echo]

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

bool writeAll(const char* bytes, std::size_t left) {
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, left);
        if (written <= 0) return false;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "echo") != 0)) return 2;
    const bool echo = argc == 3;
    termios saved{};
    if (echo) {
        if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
        termios raw = saved;
        cfmakeraw(&raw);
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 1;
    }
    if (!writeAll(argv[1], std::strlen(argv[1]))) return 1;
    char key = 0;
    while (echo && read(STDIN_FILENO, &key, 1) == 1 && key != '\r') {
        if (key >= '0' && key <= '9') {
            if (!writeAll(&key, 1)) break;
        } else if (key == 0x7f && !writeAll("\b \b", 3)) {
            break;
        }
    }
    if (echo) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
