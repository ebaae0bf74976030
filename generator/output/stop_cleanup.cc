#include "generator/output/stop_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "generator/message_text.h"
#include "generator/sink.h"

namespace mimeon::generator {
namespace {

// A slot is free, being filled, or holds a path to remove; the handler reads only full ones.
enum SlotState : int { slotFree, slotFilling, slotFull };
struct Slot {
    std::atomic<int> state{slotFree};
    char path[PATH_MAX]{};
};
std::array<Slot, 16> slots;

// How many DeferStop live (high half) and the stop noted while one did (low half), in one word
// so that noting a stop and ending the last deferral cannot pass each other.
std::atomic<std::uint64_t> deferral{0};
constexpr std::uint64_t oneDeferral = std::uint64_t{1} << 32;
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "read and changed in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

}  // namespace

void removeStopTemporaries() noexcept {
    for (auto& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == slotFull) unlink(slot.path);
    }
}

bool deferStop(int signal) noexcept {
    std::uint64_t now = deferral.load();
    for (;;) {
        if (now < oneDeferral || (now & 0xFFFFFFFF) != 0) return false;
        if (deferral.compare_exchange_weak(now, now | static_cast<std::uint32_t>(signal))) return true;
    }
}

int stopRequested() noexcept { return static_cast<int>(deferral.load() & 0xFFFFFFFF); }

RemoveOnStop::RemoveOnStop(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        throw WriteError(cat({"cannot create ", quoted(path), ": ", std::strerror(ENAMETOOLONG)}));
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = slotFree;
        if (!slots[i].state.compare_exchange_strong(expected, slotFilling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(slotFull, std::memory_order_release);
        slot_ = static_cast<int>(i);
        return;
    }
    throw WriteError("too many temporary outputs at once");
}

RemoveOnStop::~RemoveOnStop() { slots[static_cast<std::size_t>(slot_)].state.store(slotFree); }

DeferStop::DeferStop() { deferral.fetch_add(oneDeferral); }

DeferStop::~DeferStop() { end(); }

int DeferStop::end() noexcept {
    if (ended_) return 0;
    ended_ = true;
    std::uint64_t now = deferral.load();
    for (;;) {
        std::uint64_t next = now - oneDeferral;
        if (next < oneDeferral) next = 0;  // the last one: the stop has been seen
        if (deferral.compare_exchange_weak(now, next)) return static_cast<int>(now & 0xFFFFFFFF);
    }
}

}  // namespace mimeon::generator
