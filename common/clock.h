#pragma once
// Injectable time and chance. Code that reads the clock, sleeps or draws random numbers takes them
// from here, so that tests can run on a fake clock with a fixed sequence of numbers.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/datetime.h"

namespace common {

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual TDateTime Now() = 0;
    // Milliseconds of a monotonic counter (GetTickCount).
    virtual std::uint64_t TickMs() = 0;
    virtual void Sleep(std::chrono::milliseconds ms) = 0;
};

class SystemClock final : public Clock {
public:
    TDateTime Now() override;
    std::uint64_t TickMs() override;
    void Sleep(std::chrono::milliseconds ms) override;
};

// A clock that moves only when told to; Sleep advances it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TDateTime start = 0, std::uint64_t tickMs = 0) : now_(start), tick_(tickMs) {}
    TDateTime Now() override;
    std::uint64_t TickMs() override;
    void Sleep(std::chrono::milliseconds ms) override { Advance(ms); }
    void Set(TDateTime now);
    void Advance(std::chrono::milliseconds ms);

private:
    std::mutex mu_;
    TDateTime now_;
    std::uint64_t tick_;
};

class Random {
public:
    virtual ~Random() = default;
    virtual std::uint32_t Next32() = 0;
};

// Draws from the operating system's source.
class SystemRandom final : public Random {
public:
    std::uint32_t Next32() override;
};

// A fixed, repeatable sequence (xorshift) for tests.
class FakeRandom final : public Random {
public:
    explicit FakeRandom(std::uint32_t seed = 1) : state_(seed ? seed : 1) {}
    std::uint32_t Next32() override;

private:
    std::uint32_t state_;
};

// The process-wide sources; tests swap them and restore the system ones afterwards.
Clock& GetClock();
Random& GetRandom();
void SetClock(std::shared_ptr<Clock> clock);    // nullptr restores the system clock
void SetRandom(std::shared_ptr<Random> random);  // nullptr restores the system source

}  // namespace common
