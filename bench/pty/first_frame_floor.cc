// The floor for start-up: a program linked statically that writes the bytes it is given (the
// first frame another program wrote) to standard output, the terminal, and ends. Nothing starts
// faster and still shows that frame.
//
// Usage: first_frame_floor BYTES

#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* bytes = argv[1];
    std::size_t left = std::strlen(bytes);
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, left);
        if (written <= 0) return 1;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}
