// Game > Analyse Game... on Qt: the small dialog that asks the time per
// position, the progress dialog with its Cancel, and the poll that carries
// the worker's progress (ui/game_analysis.h) to it and, at the end, the
// analysis into the game: its comments, the move list's marks and the
// evaluation graph.
#pragma once

#include "search/analysis.h"
#include "ui/game_analysis.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QDoubleSpinBox;
class QProgressDialog;

namespace corvane {

class CheckersWindow;

// "Analyse Game": seconds per position (0.05 to 600), 1 at first.
class AnalyseGameDialog : public QDialog {
public:
    AnalyseGameDialog(QWidget* parent, double seconds);
    double seconds() const;
    QDoubleSpinBox* secondsBox() const { return seconds_; }

private:
    QDoubleSpinBox* seconds_;
};

class GameAnalyser : public QObject {
public:
    explicit GameAnalyser(CheckersWindow& window);
    ~GameAnalyser() override;

    // The menu command: the dialog, then the run at the chosen time.
    void ask();
    // Starts analysing the window's game; false (with a hint) when there is
    // nothing to analyse, the computer is moving or a run is going.
    bool start(const AnalysisLimits& limits);
    // The analysis engine's start-up ahead of a start (ask does it while
    // its dialog is open).
    void prepare() { run_.prepare(); }
    bool running() const { return run_.state() == GameAnalysisRun::State::Running || poll_.isActive(); }
    void cancel();

    // For the tests and the benchmark.
    QProgressDialog* progressDialog() const { return progress_; }
    AnalyseGameDialog* dialog() const { return dialog_; }
    const GameAnalysisRun& run() const { return run_; }
    // Called on the window thread each time the progress shown changes.
    std::function<void(const AnalysisProgress&)> progressObserver;

private:
    void poll();
    void finish();

    CheckersWindow& window_;
    GameAnalysisRun run_;
    QTimer poll_;
    QProgressDialog* progress_ = nullptr;
    AnalyseGameDialog* dialog_ = nullptr;
    double lastSeconds_ = 1.0;
    bool resumeAnalysis_ = false;
    AnalysisProgress shown_;
};

}  // namespace corvane
