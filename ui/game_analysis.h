// Analyse Game in the window: a run on a worker thread with an engine of
// its own (so the window's engine, its table and its analysis mode are left
// alone), its progress for the progress bar, a cancel, and the results
// written into the game as comments.
//
// The worker never calls the window: the window thread polls progress()
// and state(), and takes the results once the state is Finished.
#pragma once

#include "search/analysis.h"
#include "search/engine.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

class GameAnalysisRun {
public:
    enum class State { Idle, Running, Finished, Cancelled, Failed };

    GameAnalysisRun() = default;
    ~GameAnalysisRun();
    GameAnalysisRun(const GameAnalysisRun&) = delete;
    GameAnalysisRun& operator=(const GameAnalysisRun&) = delete;

    // Starts analysing the record's moves (all of them) on the worker; the
    // engine is made on the first run (nets, database, a hashMB table) and
    // kept. Returns false while a run is still going.
    bool start(const GameRecord& record, const AnalysisLimits& limits, int threads, int hashMB = 64);
    // Makes the engine ready on a thread of its own (nets, database, and a
    // hashMB table with its memory already touched), so that a start soon
    // after finds it ready: the window calls it while the user is still
    // choosing the time. Does nothing once the engine is ready or a run or
    // another preparation is going.
    void prepare(int hashMB = 64);
    // Asks the run to stop; it ends within the current position's search
    // check (a fraction of a second) with the state Cancelled.
    void cancel();
    // Waits for the worker to end.
    void wait();

    State state() const { return state_.load(); }
    AnalysisProgress progress() const;
    const AnalysisLimits& limits() const { return limits_; }
    // The finished run's positions (plies 0 .. length) and the record it
    // analysed; valid once the state is Finished.
    std::vector<PlyAnalysis> results() const;
    const GameRecord& record() const { return *record_; }

private:
    void work(int threads, int hashMB);
    // On the worker or the preparer: the engine's start-up, once; false
    // when it failed. A table allocated here reads as zero; touch writes it
    // all the same (the preparer, which has time to spare).
    bool ensurePrepared(int hashMB, bool touch);

    std::thread worker_;
    std::thread preparer_;            // handed on to the next run's worker, which joins it
    std::unique_ptr<Engine> engine_;  // made by the window thread, used by the worker
    bool prepared_ = false;           // the preparer's, then the worker's
    std::unique_ptr<GameRecord> record_ = std::make_unique<GameRecord>();
    AnalysisLimits limits_;
    std::atomic<State> state_{State::Idle};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex lock_;  // progress_ and results_
    AnalysisProgress progress_;
    std::vector<PlyAnalysis> results_;
};

}  // namespace corvane
