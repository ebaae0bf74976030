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
#include <optional>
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
    // The bytes go out as they are: no capitals (olcuc), no CR added, whatever the user set.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No echo, no line editing; Ctrl-C, Ctrl-\ and Ctrl-Z stay the platform's signals, and they
    // flush nothing: keys typed ahead of a Ctrl-Z are still there after it, and no frame is cut.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;
    // Ctrl-Z (the suspend key) arrives as a byte, and the host stops the job itself once it has
    // handed the terminal back: from the terminal, SIGTSTP would stop the job's other processes
    // (a wrapper script's shell) at once, and the shell would print its prompt in our colours.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// A byte that the line discipline took in under `inputFlags`, as it was typed: under icrnl
// (the usual) it turned Enter into a line feed, under inlcr a line feed into a CR.
std::uint8_t asTyped(std::uint8_t byte, tcflag_t inputFlags) {
    if (byte == '\n' && (inputFlags & ICRNL) != 0 && (inputFlags & IGNCR) == 0) return '\r';
    if (byte == '\r' && (inputFlags & INLCR) != 0) return '\n';
    return byte;
}

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::int64_t nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Writes what it can without ever blocking for long: for the last bytes before the process dies.
// Signals that come meanwhile (a resize, a second kill) cut no wait short: it goes on for the
// time that remains.
void writeLastWords(int fd, std::string_view bytes) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::int64_t deadline = nowMilliseconds() + lastWordsWaitMilliseconds;
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            const std::int64_t left = deadline - nowMilliseconds();
            if (left <= 0) return;
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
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
    SignalWatch* signals = SignalWatch::start(why);
    if (signals == nullptr) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<Terminal> terminal(new Terminal(fd, localeIsUtf8(), *signals));
    terminal->keyFd_ = signals->interruptReadsOf(fd);
    const TerminalDescription description = describeTerminal(term);
    terminal->renderer_.setBlanks(description.erasesWithBackground ? Blanks::erased : Blanks::written);
    terminal->renderer_.setRepeats(description.repeatsCharacters);
    if (!terminal->handle(terminal->event(EventKind::takeOver))) {
        why = std::string("cannot put the terminal into raw mode: ") + std::strerror(terminal->refusal_);
        return nullptr;
    }
    return terminal;
}

Terminal::Terminal(int fd, bool utf8, SignalWatch& signals)
    : fd_(fd),
      signals_(signals),
      renderer_(utf8 ? GlyphMode::utf8 : GlyphMode::ascii),
      decoder_(utf8),
      lastScreen_(std::make_unique<Screen>()) {}

Terminal::~Terminal() {
    restore();
    close(fd_);
}

void Terminal::restore() {
    handle(event(EventKind::end));
    signals_.stop();
    keyFd_ = -1;  // closed by stop()
}

bool Terminal::inForeground() const { return tcgetpgrp(fd_) == getpgrp(); }

Event Terminal::event(EventKind kind, int signal) const {
    return Event{kind, signal, inForeground(), signals_.hangUpIgnored()};
}

bool Terminal::handle(Event first) {
    std::optional<Event> next = first;
    while (next) {
        const Step step = transition(owner_, *next);
        next.reset();
        bool takeOverNext = false;
        Outcome outcome = Outcome::done;
        for (const Action action : step) {
            outcome = perform(action, step, takeOverNext);
            if (outcome != Outcome::done) break;
            // The modes are what makes the terminal ours: once they are changed, so is the owner.
            if (action == Action::setRawModes || action == Action::putModesBack) owner_ = step.next;
        }
        if (outcome == Outcome::refused && owner_ == Owner::notTaken) return false;
        if (outcome != Outcome::done) {
            next = cutShortBy(outcome);
            continue;
        }
        owner_ = step.next;
        if (const int signal = signals_.pendingTermination()) {  // kill %1: SIGTERM, then SIGCONT
            signals_.take(signal);
            next = event(EventKind::terminate, signal);
        } else if (takeOverNext) {
            signals_.take(SIGCONT);  // taken care of right here
            next = event(EventKind::takeOver);
        }
    }
    return true;
}

Terminal::Outcome Terminal::perform(Action action, const Step& step, bool& takeOverNext) {
    switch (action) {
        case Action::readModes:
            // Read in the foreground: in the background they may be the shell's line editor's,
            // not those the shell gives its jobs.
            if (tcgetattr(fd_, &saved_) != 0) {
                refusal_ = errno;
                return Outcome::refused;
            }
            raw_ = rawModes(saved_);
            return Outcome::done;
        case Action::setRawModes: {
            termios before{};
            const bool known = tcgetattr(fd_, &before) == 0;
            if (const Outcome outcome = setModes(raw_); outcome != Outcome::done) return outcome;
            // What was typed before now was taken in under the modes before: it is read as typed.
            int queued = 0;
            const bool counted = known && ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0;
            typedAhead_ = counted ? static_cast<std::size_t>(queued) : 0;
            typedAheadFlags_ = before.c_iflag;
            return Outcome::done;
        }
        case Action::armEmergency:
            signals_.armEmergencyRestore(fd_, saved_, Renderer::leaveSequence());
            return Outcome::done;
        case Action::disarmEmergency:
            signals_.disarmEmergencyRestore();
            return Outcome::done;
        case Action::drawEverything:
        case Action::redraw: return repaint();
        case Action::sendLeave: {
            const SignalWatch::OutputFromTheBackground allowed;
            // At the end, in the foreground, the shell's prompt starts on a line of its own.
            const bool atTheEnd = step.next == Owner::restored && inForeground();
            return send(atTheEnd ? leaveBytes() + std::string(renderer_.lineEnd()) : leaveBytes());
        }
        case Action::sendLastWords:
            writeLastWords(fd_, leaveBytes() + "\r\n");  // the shell's report starts on a line of its own
            return Outcome::done;
        case Action::putModesBack: return setModes(saved_);
        case Action::putModesBackNow:
            while (tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {}
            return Outcome::done;
        case Action::stopForSuspend:
            // Continued meanwhile, the job has been stopped already: in a job of several processes
            // the shell may see it stopped, and take the terminal back, before the modes are back,
            // and the kernel then stops the whole job when they are set (SIGTTOU).
            if (!signals_.take(SIGCONT)) signals_.stopSelf(SIGTSTP);
            takeOverNext = true;  // also where no shell could stop it (an orphaned group)
            return Outcome::done;
        case Action::stopForTerminal:
            // As the kernel stops a job that wants the terminal: the shell reports it, and its fg
            // continues it in the foreground. Where no shell could do that, it waits in the
            // background for a signal instead.
            takeOverNext = signals_.stopSelf(SIGTTOU);
            return Outcome::done;
        case Action::dieBySignal: SignalWatch::dieBy(step.signal);
        case Action::exitTerminalLost: exitTerminalLost();
    }
    return Outcome::done;
}

Event Terminal::cutShortBy(Outcome outcome) {
    if (outcome == Outcome::interrupted) {
        const int signal = signals_.pendingTermination();
        signals_.take(signal);
        return event(EventKind::terminate, signal);
    }
    return event(EventKind::terminalLost);  // lost, or a later take-over refused
}

void Terminal::settle(Outcome outcome) {
    if (outcome != Outcome::done) handle(cutShortBy(outcome));
}

// Once the output so far is out. A terminating signal that interrupts the wait cuts it short.
Terminal::Outcome Terminal::setModes(const termios& modes) {
    while (tcsetattr(fd_, TCSADRAIN, &modes) != 0) {
        if (errno != EINTR) {
            refusal_ = errno;
            return Outcome::refused;
        }
        if (signals_.pendingTermination() != 0) return Outcome::interrupted;
    }
    return Outcome::done;
}

void Terminal::readSize() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        renderer_.resize(size.ws_row, size.ws_col);
    }
}

// After a resume the terminal's contents are unknown: the clear and the whole screen go in one
// frame, inside one synchronized update, so that nothing blank is ever shown on its own.
Terminal::Outcome Terminal::repaint() {
    readSize();
    renderer_.invalidate();
    return hasScreen_ ? send(renderer_.frame(*lastScreen_)) : Outcome::done;
}

std::string Terminal::leaveBytes() const {
    std::string bytes;
    if (writeCutShort_) bytes += '\x18';  // CAN: cancels an escape sequence left open
    bytes += Renderer::leaveSequence();
    return bytes;
}

void Terminal::present(const Screen& screen) {
    *lastScreen_ = screen;
    hasScreen_ = true;
    if (owner_ == Owner::ours) settle(send(renderer_.frame(screen)));
}

// One frame, one write; continued after partial writes and interruptions. A terminating signal
// that interrupts it cuts it short, even if the terminal has stopped reading.
Terminal::Outcome Terminal::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            writeCutShort_ = !bytes.empty();
            // A signal may have cut the write short.
            if (writeCutShort_ && signals_.pendingTermination() != 0) return Outcome::interrupted;
        } else if (written < 0 && errno == EINTR) {
            if (signals_.pendingTermination() != 0) return Outcome::interrupted;
        } else {
            return Outcome::lost;  // EIO and the like: the terminal is gone
        }
    }
    return Outcome::done;
}

// Per key, one read: a signal cuts it short however close to it it comes (see
// SignalWatch::interruptReadsOf), so no poll goes before it to see that none came. The poll is
// for the rest: the time a lone Esc waits for the rest of its sequence, and the wait for a
// signal or a hang-up while the terminal is not ours.
Key Terminal::readKey() {
    for (;;) {
        if (const auto key = decoder_.next()) return *key;
        if (!unread_.empty() && owner_ == Owner::ours) {
            feedUnread();
            continue;
        }
        if (signals_.takeWake()) {
            handleSignals();
            continue;
        }
        // Not ours, the tty is not read (the shell owns it); only a hang-up is noticed.
        const bool reading = owner_ == Owner::ours;
        if (reading && keyFd_ >= 0 && !decoder_.incomplete()) {
            readInput();
            continue;
        }
        pollfd fds[2]{{signals_.wakeFd(), POLLIN, 0}, {fd_, static_cast<short>(reading ? POLLIN : 0), 0}};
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
        if (!reading) {
            if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) handle(event(EventKind::terminalLost));
            continue;
        }
        readInput();
    }
}

void Terminal::readInput() {
    std::uint8_t buffer[256];
    const ssize_t count = read(keyFd_ >= 0 ? keyFd_ : fd_, buffer, sizeof buffer);
    if (count > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            std::uint8_t byte = buffer[i];
            if (typedAhead_ > 0) {
                byte = asTyped(byte, typedAheadFlags_);
                --typedAhead_;
            }
            unread_.push_back(static_cast<char>(byte));
        }
        feedUnread();
    } else if (count < 0 && errno == EBADF && keyFd_ >= 0 && signals_.takeWake()) {
        handleSignals();  // a signal replaced the copy before the read began; it is back now
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        handle(event(EventKind::terminalLost));  // end of input or EIO: the terminal hung up
    }
}

// The keys typed before a Ctrl-Z are the program's before it stops, shown on the screen it hands
// back: the bytes after one wait until the decoder's keys have been taken.
void Terminal::feedUnread() {
    const cc_t suspendKey = saved_.c_cc[VSUSP];
    std::size_t at = 0;
    bool fed = false;
    while (at < unread_.size()) {
        const auto byte = static_cast<std::uint8_t>(unread_[at]);
        if (suspendKey == _POSIX_VDISABLE || byte != suspendKey) {
            decoder_.feed(byte);
            fed = true;
            ++at;
            continue;
        }
        if (fed) break;
        ++at;
        if (!signals_.suspendIgnored()) {
            handleSignals();  // a SIGCONT noted by now must not pass for one during the hand-back
            handle(event(EventKind::suspend));
        }
    }
    unread_.erase(0, at);
}

void Terminal::handleSignals() {
    signals_.drain();
    if (const int signal = signals_.pendingTermination()) {
        signals_.take(signal);
        handle(event(EventKind::terminate, signal));
    }
    if (signals_.take(SIGCONT)) handle(event(EventKind::takeOver));
    if (signals_.take(SIGTSTP)) handle(event(EventKind::suspend));
    if (signals_.take(SIGWINCH)) handle(event(EventKind::resize));
}

void Terminal::exitTerminalLost() {
    // Under nohup standard error is a file, where this line tells why the program ended.
    constexpr std::string_view line = "mimeon: the terminal has gone away\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, line.data(), line.size());
    _exit(terminalLostStatus);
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
