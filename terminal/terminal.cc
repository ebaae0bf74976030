#include "terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "terminal/terminfo.h"

namespace mimeon {

namespace {

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int escapeWaitMilliseconds = 50;
// On the way out, how long a terminal that reads nothing may hold up the last bytes.
constexpr int lastWordsWaitMilliseconds = 1000;

termios rawModes(const termios& saved) {
    termios raw = saved;
    // Enter arrives as CR, Ctrl-S and Ctrl-Q as keys, all eight bits intact.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    // No echo, no line editing; Ctrl-C, Ctrl-\ and Ctrl-Z stay the platform's signals, and they
    // flush nothing: keys typed ahead of a Ctrl-Z are still there after it, and no frame is cut.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Writes what it can without ever blocking for long: for the last bytes before the process dies.
void writeLastWords(int fd, std::string_view bytes) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, lastWordsWaitMilliseconds) <= 0) return;
        } else if (!(written < 0 && errno == EINTR)) {
            return;
        }
    }
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string& why) {
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        why = "TERM is \"dumb\": a full-screen terminal with cursor addressing is needed";
        return nullptr;
    }
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::string("no controlling terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
        return nullptr;
    }
    termios modes{};  // only to see that the terminal answers; those to put back are read later
    if (tcgetattr(fd, &modes) != 0) {
        why = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    std::unique_ptr<Terminal> terminal(new Terminal(fd, localeIsUtf8()));
    const TerminalDescription description = describeTerminal(term, fd);
    terminal->renderer_.setBlanks(description.erasesWithBackground ? Blanks::erased : Blanks::written);
    terminal->renderer_.setRepeats(description.repeatsCharacters);
    if (!terminal->signals_.install(why)) return nullptr;
    installEmergencyRestore();
    if (!terminal->takeOver()) {
        why = std::string("cannot put the terminal into raw mode: ") + std::strerror(errno);
        return nullptr;
    }
    return terminal;
}

Terminal::Terminal(int fd, bool utf8)
    : fd_(fd),
      renderer_(utf8 ? GlyphMode::utf8 : GlyphMode::ascii),
      decoder_(utf8),
      lastScreen_(std::make_unique<Screen>()) {}

Terminal::~Terminal() {
    restore();
    close(fd_);
}

void Terminal::restore() {
    handBack(HandBack::end);
    signals_.uninstall();
}

bool Terminal::inForeground() const { return tcgetpgrp(fd_) == getpgrp(); }

bool Terminal::takeOver() {
    // In the background, stop as the kernel would stop a job that wants the terminal (SIGTTOU):
    // the shell reports it, and its fg continues us in the foreground. Where no shell could do
    // that, wait in the background for a signal instead.
    while (!inForeground()) {
        if (const int signal = SignalWatch::pendingTermination()) dieBy(signal);  // kill %1
        if (!SignalWatch::stopSelf(SIGTTOU)) {
            active_ = false;
            return true;
        }
        SignalWatch::take(SIGCONT);
    }
    // The modes to put back are read here, in the foreground: in the background they may be the
    // shell's line editor's, not those the shell gives its jobs.
    if (!modesSaved_) {
        if (tcgetattr(fd_, &saved_) != 0) return false;
        raw_ = rawModes(saved_);
        modesSaved_ = true;
    }
    if (!setModes(raw_)) return false;
    modesSet_ = true;
    active_ = true;
    armEmergencyRestore(fd_, saved_, Renderer::leaveSequence());
    readSize();
    renderer_.invalidate();
    send(Renderer::enterSequence());
    redraw();
    return true;
}

// A terminating signal that cuts a suspend's or the end's hand-back short comes back here to die:
// until the saved modes are back, that path puts them back (and the leave sequence) itself.
void Terminal::handBack(HandBack how) {
    active_ = false;
    if (!modesSet_) return;
    if (inForeground()) {  // else the shell has the terminal now; leave it alone
        std::string bytes;
        if (writeCutShort_) bytes += '\x18';  // CAN: cancels an escape sequence left open
        bytes += Renderer::leaveSequence();
        if (how == HandBack::die) {
            bytes += "\r\n";  // the shell's report starts on a line of its own
            writeLastWords(fd_, bytes);
            tcsetattr(fd_, TCSANOW, &saved_);  // not waiting for output that may never drain
        } else {
            send(bytes);
            setModes(saved_);
        }
    }
    modesSet_ = false;
    disarmEmergencyRestore();
}

// Once the output so far is out. A terminating signal that interrupts the wait ends the program.
bool Terminal::setModes(const termios& modes) {
    while (tcsetattr(fd_, TCSADRAIN, &modes) != 0) {
        if (errno != EINTR) return false;
        if (const int signal = SignalWatch::pendingTermination()) dieBy(signal);
    }
    return true;
}

void Terminal::readSize() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        renderer_.resize(size.ws_row, size.ws_col);
    }
}

void Terminal::redraw() {
    if (active_ && hasScreen_) send(renderer_.frame(*lastScreen_));
}

void Terminal::present(const Screen& screen) {
    *lastScreen_ = screen;
    hasScreen_ = true;
    if (active_) send(renderer_.frame(screen));
}

// One frame, one write; continued after partial writes and interruptions. A terminating signal
// that interrupts it ends the program at once, even if the terminal has stopped reading.
void Terminal::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            writeCutShort_ = !bytes.empty();
            // A signal may have cut the write short.
            if (const int signal = writeCutShort_ ? SignalWatch::pendingTermination() : 0) dieBy(signal);
        } else if (written < 0 && errno == EINTR) {
            if (const int signal = SignalWatch::pendingTermination()) dieBy(signal);
        } else {
            dieBy(SIGHUP);  // EIO and the like: the terminal is gone
        }
    }
}

Key Terminal::readKey() {
    for (;;) {
        if (const auto key = decoder_.next()) return *key;
        // In the background the tty is not read (the shell owns it); only a hang-up is noticed.
        pollfd fds[2]{{signals_.wakeFd(), POLLIN, 0}, {fd_, static_cast<short>(active_ ? POLLIN : 0), 0}};
        const int ready = poll(fds, 2, decoder_.incomplete() ? escapeWaitMilliseconds : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "waiting for a key");
        }
        if (fds[0].revents != 0) {
            handleSignals();
            continue;
        }
        if (ready == 0) {
            decoder_.timeOut();
            continue;
        }
        if (!active_) {
            if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) dieBy(SIGHUP);
            continue;
        }
        readInput();
    }
}

void Terminal::readInput() {
    std::uint8_t buffer[256];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
        for (ssize_t i = 0; i < count; ++i) decoder_.feed(buffer[i]);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        dieBy(SIGHUP);  // end of input or EIO: the terminal hung up
    }
}

void Terminal::handleSignals() {
    signals_.drain();
    if (const int signal = SignalWatch::pendingTermination()) dieBy(signal);
    if (SignalWatch::take(SIGTSTP)) {
        handBack(HandBack::suspend);
        // Continued meanwhile, the job has been stopped already: in a job of several processes
        // the shell may see it stopped, and take the terminal back, before this hand-back is
        // done, and the kernel then stops the whole job when it sets the modes (SIGTTOU).
        if (!SignalWatch::take(SIGCONT)) SignalWatch::stopSelf(SIGTSTP);
        SignalWatch::take(SIGCONT);  // taken care of right here
        if (!takeOver()) dieBy(SIGHUP);
    }
    if (SignalWatch::take(SIGCONT) && !takeOver()) dieBy(SIGHUP);
    if (SignalWatch::take(SIGWINCH)) {
        readSize();
        redraw();
    }
}

void Terminal::dieBy(int signal) {
    handBack(HandBack::die);
    SignalWatch::dieBy(signal);
}

TimeOfDay SystemClock::localTimeOfDay() {
    static const bool zoneRead = (tzset(), true);
    (void)zoneRead;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    std::int64_t seconds = 0;
    if (localtime_r(&now.tv_sec, &local) != nullptr) {
        seconds = std::int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec;
    } else {
        seconds = static_cast<std::int64_t>(now.tv_sec % 86400);
    }
    // A leap second (tm_sec 60) stays within the day.
    return TimeOfDay{std::min<std::int64_t>(seconds, 86399), now.tv_nsec};
}

}  // namespace mimeon
