/*
 * Gives each engine test a fixture that resets engine state and the log around a temporary folder
 * and installs a view that keeps every line it receives. SetUp and TearDown work as a pair: SetUp
 * sets the engine's log view, file namer and proxy-facts source, and TearDown clears the facts
 * source and resets log and engine state for the next test.
 */
#pragma once
// A fresh engine for a test: default settings of the group, the block file and the log in a temporary
// folder, a log view that records its lines.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/testsupport/temp_root.h"
#include "engine/blockfile.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/settings_blocks.h"

namespace engine::testing {

// Collects the lines the log sends to its view. AddLine and Lines lock the same mutex because the
// log may be written from several threads, and Lines returns a copy so the caller reads a
// snapshot.
class RecordingView : public LogView {
public:
    void AddLine(const std::string& text, bool) override {
        std::lock_guard lock(mu_);
        lines_.push_back(text);
    }
    bool IsAtEnd() const override { return true; }
    bool NeedsUpdate() const override { return false; }
    void Repaint() override {}
    void SetMaxLines(int lines) override { maxLines_ = lines; }
    int MaxLines() const { return maxLines_; }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mu_);
        return lines_;
    }

private:
    std::mutex mu_;
    std::vector<std::string> lines_;
    std::atomic<int> maxLines_{0};
};

class EngineFixture : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();

    // Resets the engine for the given group and points the office folder, program folder and
    // configuration file name at the temporary folder, so the engine reads and writes its files
    // there.
    void StartGroup(int group) {
        ResetEngineState(group);
        Engine().OfficeDir = dir.path();
        Engine().ProgramDir = dir.path();
        SetConfigFileName(dir.path(), group);
    }
    void SetUp() override {
        ResetLog();
        SetLogView(view);
        // The namer ignores both arguments and always answers engine.log in the temporary folder,
        // so tests can read the log back from a known path.
        SetLogFileNamer([this](const std::filesystem::path&, int) { return (dir / "engine.log").string(); });
        SetProxyIniFactsSource([] { return ProxyIniFacts{}; });
        StartGroup(1);
    }
    void TearDown() override {
        SetProxyIniFactsSource(nullptr);
        ResetLog();
        ResetEngineState();
    }
};

}  // namespace engine::testing
