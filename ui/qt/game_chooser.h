// The game chooser: the modal dialog that lists the games of a file of
// several (number, Red, White, Event, Date, Result, moves) with a filter
// box over them, and answers the game picked by a double click or OK.
//
// The table is a view over a model of the file's index (GameList): a
// filter keystroke replaces the model's list of matching rows and the view
// asks only for the rows it shows, so no widget is made per game.
#pragma once

#include "ui/game_list.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace corvane {

class GameTableModel : public QAbstractTableModel {
public:
    explicit GameTableModel(const GameList& games, QObject* parent = nullptr);

    // Keeps the games that match the filter (every word in some column).
    void setFilter(const QString& filter);
    // The game shown in a row, -1 for none.
    int gameAt(int row) const;
    // The row showing a game, -1 when the filter hides it.
    int rowOf(int game) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const GameList& games_;
    std::vector<int> rows_;  // the matching games, in file order
};

class GameChooser : public QDialog {
public:
    // fileName: shown in the title and the count line.
    GameChooser(const GameList& games, const QString& fileName, QWidget* parent = nullptr);

    // The game chosen (an index into the list), -1 before OK or a double click.
    int chosenGame() const { return chosen_; }
    // The game of the current row, -1 when none is.
    int currentGame() const;

    // For the tests and the benchmark.
    QLineEdit* filterBox() const { return filter_; }
    QTableView* table() const { return table_; }
    const GameTableModel& model() const { return *model_; }
    QString countText() const;
    QString faultText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filterChanged(const QString& text);
    void choose(int game);
    void showCount();

    const GameList& games_;
    GameTableModel* model_;
    QLineEdit* filter_;
    QTableView* table_;
    QLabel* count_;
    QLabel* faults_;
    QDialogButtonBox* buttons_;
    QString fileName_;
    int chosen_ = -1;
};

}  // namespace corvane
