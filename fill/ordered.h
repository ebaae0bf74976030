#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Blocks 0 to count - 1 made by `threads` workers, handed to `take` strictly in order on the
// calling thread; at most twice as many blocks as workers are made ahead, so memory stays flat.
// make(block, bytes) fills `bytes` (a Bytes: a std::string or a fill::Block); take(bytes)
// consumes it. An exception from either ends the run and is rethrown here once every worker has
// stopped.

namespace mimeon::fill {

template <class Bytes = std::string, class Make, class Take>
void inOrder(std::uint64_t count, unsigned threads, const Make& make, const Take& take) {
    if (threads <= 1 || count <= 1) {
        Bytes bytes;
        for (std::uint64_t b = 0; b < count; ++b) {
            bytes.clear();
            make(b, bytes);
            take(bytes);
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable room;   // a worker may take a block
    std::condition_variable ready;  // the next block in order may be done
    std::map<std::uint64_t, Bytes> done;
    // The buffers of blocks taken, for the workers' next blocks: a block's bytes are made in room
    // already paged in, not in a new allocation each time (which the system maps and unmaps).
    std::vector<Bytes> spare;
    std::uint64_t claimed = 0, taken = 0;
    const std::uint64_t window = 2ULL * threads;
    bool stop = false;
    std::exception_ptr failure;
    const auto work = [&]() {
        Bytes bytes;
        std::size_t last = 0;  // the size of this worker's last block: the next one's room, made at once
        for (;;) {
            std::uint64_t block;
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return stop || claimed >= count || claimed < taken + window; });
                if (stop || claimed >= count) return;
                block = claimed++;
                if (!spare.empty()) {
                    bytes = std::move(spare.back());
                    spare.pop_back();
                }
            }
            bytes.clear();
            bytes.reserve(last + last / 8);
            try {
                make(block, bytes);
                last = bytes.size();
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                stop = true;
                room.notify_all();
                ready.notify_all();
                return;
            }
            std::lock_guard lock(mutex);
            done.emplace(block, std::move(bytes));
            bytes = Bytes();
            if (block == taken) ready.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    try {
        while (taken < count) {
            Bytes bytes;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return stop || done.count(taken) != 0; });
                if (stop) break;
                bytes = std::move(done.at(taken));
                done.erase(taken);
            }
            take(bytes);
            std::lock_guard lock(mutex);
            ++taken;
            spare.push_back(std::move(bytes));
            room.notify_one();
        }
    } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
        room.notify_all();
    }
    {
        // Every block is taken (or the run failed): no worker is to wait for room any longer.
        std::lock_guard lock(mutex);
        stop = true;
        room.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace mimeon::fill
