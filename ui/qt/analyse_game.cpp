/*
 * Runs the analysis of a whole game from the window: asks for the time per position, searches a
 * copy of the record, shows the progress and writes the result into the document. ask() leads to
 * start(), after which a timer calls poll() until the run is no longer Running, and finish() then
 * clears up whatever the outcome. cancel() only passes the request on, and a later poll sees the
 * changed state.
 */
#include "ui/qt/analyse_game.h"

#include "pdn/game_document.h"
#include "ui/qt/checkers_window.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

namespace corvane {

AnalyseGameDialog::AnalyseGameDialog(QWidget* parent, double seconds) : QDialog(parent) {
    setObjectName("analyseGameDialog");
    setWindowTitle("Analyse Game");
    auto* form = new QFormLayout(this);
    auto* note = new QLabel("The engine searches every position of the game.", this);
    note->setWordWrap(true);
    form->addRow(note);
    seconds_ = new QDoubleSpinBox(this);
    // The range and the decimals are set before setValue, which fits the value to both.
    seconds_->setRange(0.05, 600);
    seconds_->setDecimals(2);
    seconds_->setSingleStep(0.5);
    seconds_->setSuffix(" s");
    seconds_->setValue(seconds);
    form->addRow("Time per position:", seconds_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Analyse");
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

double AnalyseGameDialog::seconds() const { return seconds_->value(); }

GameAnalyser::GameAnalyser(CheckersWindow& window) : window_(window) {
    poll_.setInterval(100);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
}

// Cancels and then waits, so that the search has ended before the members are destroyed.
GameAnalyser::~GameAnalyser() {
    poll_.stop();
    run_.cancel();
    run_.wait();
}

void GameAnalyser::ask() {
    if (running()) return;
    AnalyseGameDialog dialog(&window_, lastSeconds_);
    dialog_ = &dialog;
    // The analysis engine starts up while the user chooses.
    prepare();
    const int answer = dialog.exec();
    // dialog_ points to a local object, so it is cleared before either way out of this method.
    dialog_ = nullptr;
    if (answer != QDialog::Accepted) return;
    lastSeconds_ = dialog.seconds();
    start({64, lastSeconds_});
}

bool GameAnalyser::start(const AnalysisLimits& limits) {
    GameControl& c = window_.control();
    if (running()) return false;
    // A search for the computer's move isn't interrupted; the window's own analysis may be, and is
    // stopped below.
    if (c.thinking() && !c.analyzeMode()) {
        window_.showHint("The computer is thinking: wait for its move, then analyse the game.");
        return false;
    }
    auto game = std::make_unique<GameRecord>();
    c.gameSnapshot(*game);
    if (recordLength(*game) == 0) {
        window_.showHint("The game has no moves to analyse.");
        return false;
    }
    // The window's own analysis pauses: both would share the processor.
    resumeAnalysis_ = c.analyzeMode();
    // resumeAnalysis_ has to be read before this stop, so that it records the mode the user left
    // on.
    c.stopEngineAndWait();
    if (!run_.start(*game, limits, window_.engine().threads())) return false;
    // Cleared so that the first poll compares against an empty progress, not the last one shown in
    // an earlier run.
    shown_ = {};
    progress_ = new QProgressDialog("Analysing the game...", "Cancel", 0, 1000, &window_);
    progress_->setObjectName("analysisProgress");
    progress_->setWindowTitle("Analyse Game");
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    // Left on, this and the next setting would let the dialog reset and hide itself at the
    // maximum, before finish() has dealt with the result.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumWidth(320);
    // A busy bar until the first position's search reports (the engine may
    // still be starting up).
    progress_->setRange(0, 0);
    progress_->setValue(0);
    QObject::connect(progress_, &QProgressDialog::canceled, this, [this] { cancel(); });
    progress_->show();
    poll_.start();
    return true;
}

void GameAnalyser::cancel() { run_.cancel(); }

void GameAnalyser::poll() {
    const AnalysisProgress p = run_.progress();
    // Updates only on a change, which also keeps the busy bar until the search first reports
    // something.
    if (progress_ && (p.done != shown_.done || p.depth != shown_.depth || p.seconds != shown_.seconds)) {
        if (progress_->maximum() == 0) progress_->setRange(0, 1000);
        // The bar has 1000 steps: a fraction of 0.25 sets it to 250.
        progress_->setValue(int(1000 * analysisFraction(p, run_.limits())));
        progress_->setLabelText(QString::fromStdString(analysisProgressText(p)));
        shown_ = p;
        if (progressObserver) progressObserver(p);
    }
    if (run_.state() != GameAnalysisRun::State::Running) finish();
}

void GameAnalyser::finish() {
    poll_.stop();
    run_.wait();
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    GameControl& c = window_.control();
    const GameAnalysisRun::State state = run_.state();
    if (state == GameAnalysisRun::State::Finished) {
        const GameRecord& analysed = run_.record();
        const int length = recordLength(analysed);
        const std::vector<MoveAnnotation> notes = annotateGame(analysed, length, run_.results());
        // The analysis belongs to the moves it searched: the record, which
        // nothing could change while the progress dialog held the window.
        auto game = std::make_unique<GameRecord>();
        c.gameSnapshot(*game);
        // The lengths are compared first, so std::equal reads only moves that both records have.
        if (recordLength(*game) == length && std::equal(analysed.moves, analysed.moves + length, game->moves)) {
            annotateDocument(c.document, *game, notes);
            int dubious = 0, blunders = 0;
            for (const MoveAnnotation& note : notes) {
                dubious += note.mark == MoveMark::Dubious;
                blunders += note.mark == MoveMark::Blunder;
            }
            // There is one more position than moves, as the start counts too: 40 moves make 41.
            window_.showHint("Analysed " + std::to_string(length + 1) + " positions: " + std::to_string(dubious) +
                             " ? and " + std::to_string(blunders) + " ?? moves.");
        }
    } else if (state == GameAnalysisRun::State::Cancelled) {
        window_.showHint("The analysis was cancelled; the game is as it was.");
    } else {
        window_.showHint("The analysis could not start: no memory for its engine.");
    }
    // Reached on all three outcomes, so a cancelled or failed run also restarts the window's own
    // analysis if it was on.
    window_.refreshPane();
    if (resumeAnalysis_) c.startAnalysis();
}

}  // namespace corvane
