#include "ui/game_analysis.h"

#include "board/movegen.h"
#include "pdn/game_document.h"
#include "search/helpers.h"
#include "search/startup.h"

#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace corvane {

GameAnalysisRun::~GameAnalysisRun() {
    cancel();
    wait();
    if (preparer_.joinable()) preparer_.join();
}

void GameAnalysisRun::prepare(int hashMB) {
    if (state_.load() == State::Running || preparer_.joinable()) return;
    // A finished worker has ended; joining it orders its writes to the
    // engine before the preparer's reads.
    wait();
    if (prepared_) return;
    if (!engine_) engine_ = std::make_unique<Engine>();
    preparer_ = std::thread([this, hashMB] { static_cast<void>(ensurePrepared(hashMB, true)); });
}

bool GameAnalysisRun::ensurePrepared(int hashMB, bool touch) {
    if (prepared_) return true;
    Engine& engine = *engine_;
    // Refused, as the tools refuse, when a net is missing.
    if (startEngine(engine) != EngineStart::Ready || !engine.setHashSize(hashMB)) return false;
    if (touch) engine.tt.clear();
    prepared_ = true;
    return true;
}

bool GameAnalysisRun::start(const GameRecord& record, const AnalysisLimits& limits, int threads, int hashMB) {
    if (state_.load() == State::Running) return false;
    wait();
    *record_ = record;
    limits_ = limits;
    cancelled_ = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        progress_ = {0, recordLength(record) + 1, 0, 0};
        results_.clear();
    }
    // Made here, prepared on the worker: cancel() may reach it at any time.
    if (!engine_) engine_ = std::make_unique<Engine>();
    state_ = State::Running;
    // A preparation still going is finished on the worker, not here: the
    // window thread never waits for the engine's start-up.
    worker_ = std::thread([this, threads, hashMB, preparer = std::move(preparer_)]() mutable {
        if (preparer.joinable()) preparer.join();
        work(threads, hashMB);
    });
    return true;
}

void GameAnalysisRun::cancel() {
    cancelled_ = true;
    if (engine_ && state_.load() == State::Running) engine_->stop();
}

void GameAnalysisRun::wait() {
    if (worker_.joinable()) worker_.join();
}

AnalysisProgress GameAnalysisRun::progress() const {
    std::lock_guard<std::mutex> hold(lock_);
    return progress_;
}

std::vector<PlyAnalysis> GameAnalysisRun::results() const {
    std::lock_guard<std::mutex> hold(lock_);
    return results_;
}

void GameAnalysisRun::work(int threads, int hashMB) {
#ifdef __linux__
    // Below the window thread: its redraws come first on a busy machine
    // (the search's helper threads, started from here, inherit it).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
    Engine& engine = *engine_;
    // A table mapped here, untouched, reads as zero.
    const bool freshTable = !prepared_;
    if (!ensurePrepared(hashMB, false)) {
        state_ = State::Failed;
        return;
    }
    if (!engine.setThreads(threads)) static_cast<void>(engine.setThreads(1));
    // A table just mapped reads as zero: clearing it would only fault all
    // its pages in before the first position is searched.
    if (!freshTable) engine.tt.clear();
    engine.setPosition(record_->start, true);
    std::vector<PlyAnalysis> results;
    const bool complete = analyseGame(engine, *record_, recordLength(*record_), limits_, results,
                                      [this](const AnalysisProgress& p) {
                                          std::lock_guard<std::mutex> hold(lock_);
                                          progress_ = p;
                                          return !cancelled_.load();
                                      });
    if (complete && !cancelled_.load()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            results_ = std::move(results);
        }
        state_ = State::Finished;
    } else {
        state_ = State::Cancelled;
    }
}

}  // namespace corvane
