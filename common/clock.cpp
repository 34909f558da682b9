/*
 * Implements the real and fake clocks and random sources, and the process-wide pointers that
 * GetClock, GetRandom, SetClock and SetRandom share under one mutex.
 */
#include "common/clock.h"

#include <sys/random.h>

#include <ctime>
#include <thread>

namespace common {

TDateTime SystemClock::Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    // A leap second (tm_sec of 60) is clamped to 59 so the civil time stays in 0..59; milliseconds
    // come from the nanoseconds of the same reading.
    CivilTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
    return EncodeDateTime(t);
}

std::uint64_t SystemClock::TickMs() {
    timespec ts{};
    // CLOCK_MONOTONIC does not jump when the wall clock is set, so tick differences measure
    // elapsed time.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void SystemClock::Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

TDateTime FakeClock::Now() {
    std::lock_guard lock(mu_);
    return now_;
}

std::uint64_t FakeClock::TickMs() {
    std::lock_guard lock(mu_);
    return tick_;
}

void FakeClock::Set(TDateTime now) {
    std::lock_guard lock(mu_);
    now_ = now;
}

void FakeClock::Advance(std::chrono::milliseconds ms) {
    std::lock_guard lock(mu_);
    tick_ += static_cast<std::uint64_t>(ms.count());
    // Both counters move together: 86,400,000 ms make one day, so advancing by 12 hours adds 0.5
    // to now.
    now_ += static_cast<double>(ms.count()) / 86400000.0;
}

std::uint32_t SystemRandom::Next32() {
    std::uint32_t v = 0;
    // Loops until getrandom delivers all four bytes, e.g. after a signal interrupts it.
    while (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
    }
    return v;
}

std::uint32_t FakeRandom::Next32() {
    // Xorshift with shifts 13, 17 and 5; a nonzero state never becomes zero, which is why the
    // constructor turns seed 0 into 1.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

namespace {
std::mutex gMu;
std::shared_ptr<Clock> gClock = std::make_shared<SystemClock>();
std::shared_ptr<Random> gRandom = std::make_shared<SystemRandom>();
}  // namespace

Clock& GetClock() {
    std::lock_guard lock(gMu);
    return *gClock;
}

Random& GetRandom() {
    std::lock_guard lock(gMu);
    return *gRandom;
}

void SetClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(gMu);
    // A null argument installs a fresh system source rather than leaving the slot empty.
    gClock = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

void SetRandom(std::shared_ptr<Random> random) {
    std::lock_guard lock(gMu);
    gRandom = random ? std::move(random) : std::make_shared<SystemRandom>();
}

}  // namespace common
