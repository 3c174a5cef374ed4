/*
 * Lets the user narrow a list of games by typing and pick one of them. The model holds only the
 * indices of the matching games and fetches cell text from the shared GameList when the view asks.
 * Each change of the filter text rebuilds those indices, restores the selection and refreshes the
 * count and the Open button. Double click and Open both end in choose, which records the game
 * before closing the dialog. Model and dialog keep references to the GameList, so it must outlive
 * them.
 */
#include "ui/qt/game_chooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {
namespace {

// The fixed English locale gives 12345 as "12,345" whatever the system's settings.
QString grouped(int n) { return QLocale(QLocale::English).toString(n); }

bool rightAligned(int column) { return column == gamecol::Number || column == gamecol::Moves; }

}  // namespace

// ---- The model ----

GameTableModel::GameTableModel(const GameList& games, QObject* parent) : QAbstractTableModel(parent), games_(games) {
    rows_ = games_.matching("");
}

void GameTableModel::setFilter(const QString& filter) {
    // The reset brackets tell the view that all its rows are replaced. It also drops the view's
    // selection, which filterChanged therefore has to restore.
    beginResetModel();
    rows_ = games_.matching(filter.toStdString());
    endResetModel();
}

// Translates a table row to a game index. The range check also covers the row -1 of an invalid
// QModelIndex.
int GameTableModel::gameAt(int row) const { return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)] : -1; }

int GameTableModel::rowOf(int game) const {
    // The binary search relies on rows_ being in ascending order. With rows 2, 5, 9, game 5 gives
    // row 1, while game 6 stops at 9, differs, and gives -1; so does a game of -1.
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), game);
    return found != rows_.end() && *found == game ? int(found - rows_.begin()) : -1;
}

// The table is flat: only the invalid root index has rows, and a cell has no children.
int GameTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int GameTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : GameColumnCount; }

QVariant GameTableModel::data(const QModelIndex& index, int role) const {
    const int game = gameAt(index.row());
    if (game < 0) return {};
    const PdnFault fault = games_.game(game).fault;
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(games_.cellText(game, index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (rightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole:
        if (fault != PdnFault::None) return QColor(150, 40, 40);
        return {};
    case Qt::ToolTipRole:
        if (fault != PdnFault::None)
            return QString::fromStdString(std::string("This game ") + pdnFaultClause(fault) + ".");
        return {};
    default: return {};
    }
}

QVariant GameTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(gameColumnTitle(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (rightAligned(section) ? Qt::AlignRight : Qt::AlignLeft));
    if (role == Qt::ToolTipRole && section == gamecol::Black) return QString("The player of the red pieces (Black), who moves first");
    return {};
}

// ---- The dialog ----

GameChooser::GameChooser(const GameList& games, const QString& fileName, QWidget* parent)
    : QDialog(parent), games_(games), fileName_(fileName) {
    setWindowTitle("Choose a Game - " + fileName);
    auto* layout = new QVBoxLayout(this);

    count_ = new QLabel(this);
    count_->setObjectName("gameCount");
    layout->addWidget(count_);

    filter_ = new QLineEdit(this);
    filter_->setObjectName("gameFilter");
    filter_->setPlaceholderText("Filter: names, event, date, result or number (every word must match)");
    filter_->setClearButtonEnabled(true);
    // Routes the box's key presses through eventFilter below.
    filter_->installEventFilter(this);
    layout->addWidget(filter_);

    model_ = new GameTableModel(games, this);
    table_ = new QTableView(this);
    table_->setObjectName("gameTable");
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->setTextElideMode(Qt::ElideRight);
    // Every row the same height, so the view never measures rows it does
    // not show.
    QHeaderView* rows = table_->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(table_->fontMetrics().height() + 6);

    // Column widths from the longest text each column holds (measured
    // once), within bounds; Event takes what is left.
    const QFontMetrics m = table_->fontMetrics();
    // Upper bounds in pixels by column. Event's entry is never read, as its width is clamped
    // separately.
    const int caps[GameColumnCount] = {80, 220, 220, 0, 110, 70, 60};
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    int total = 0;
    for (int column = 0; column < GameColumnCount; ++column) {
        const int widest = games.longestCell(column);
        // A negative index means there is no cell to measure, so the title alone sets the width.
        const std::string longest = widest < 0 ? std::string() : games.cellText(widest, column);
        const int padding = m.horizontalAdvance(QString("MM"));
        const int titleWidth = header->fontMetrics().horizontalAdvance(QString::fromUtf8(gameColumnTitle(column))) + padding;
        int width = std::max(m.horizontalAdvance(QString::fromStdString(longest)) + padding, titleWidth);
        if (column == gamecol::Event) width = std::clamp(width, 160, 360);
        else width = std::min(width, std::max(caps[column], titleWidth));
        table_->setColumnWidth(column, width);
        total += width;
    }
    // From here the view sizes Event itself; the width computed above still counts in total, which
    // sets the dialog's width.
    header->setSectionResizeMode(gamecol::Event, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    layout->addWidget(table_, 1);

    faults_ = new QLabel(this);
    faults_->setObjectName("gameFaults");
    faults_->setWordWrap(true);
    // Plain text keeps Qt from reading any characters in the message as markup.
    faults_->setTextFormat(Qt::PlainText);
    faults_->setStyleSheet("color: rgb(150, 40, 40);");
    const std::string broken = brokenGamesText(games);
    faults_->setText(QString::fromStdString(broken));
    faults_->setVisible(!broken.empty());
    layout->addWidget(faults_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText("Open");
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);  // Enter in the filter box opens the selected game
    layout->addWidget(buttons_);

    QObject::connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { filterChanged(text); });
    QObject::connect(table_, &QTableView::doubleClicked, this,
                     [this](const QModelIndex& index) { choose(model_->gameAt(index.row())); });
    // Goes through choose rather than straight to accept, so that chosen_ is set first.
    QObject::connect(buttons_, &QDialogButtonBox::accepted, this, [this] { choose(currentGame()); });
    QObject::connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Wide enough for every column, within the screen.
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int width = std::min(total + table_->verticalScrollBar()->sizeHint().width() + 40, screen.width() * 9 / 10);
    // The minimum of 560 is applied last and wins over the screen limit: a screen 600 wide limits
    // the width to 540, yet the dialog asks for 560. For the height, 1080 gives min(620, 918) =
    // 620 and 600 gives 510.
    resize(std::max(width, 560), std::min(620, screen.height() * 85 / 100));

    // Selecting the first row lets Enter open a game at once.
    table_->selectRow(0);
    // Needs the model, the label and the buttons, so it runs after all of them are built.
    showCount();
    filter_->setFocus();
}

int GameChooser::currentGame() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : model_->gameAt(selected.front().row());
}

QString GameChooser::countText() const { return count_->text(); }
QString GameChooser::faultText() const { return faults_->text(); }

void GameChooser::filterChanged(const QString& text) {
    // Must be read before setFilter, whose reset clears the selection.
    const int before = currentGame();
    model_->setFilter(text);
    // The game chosen before stays chosen while it matches; else the first.
    const int row = model_->rowOf(before);
    // With no match nothing is selected, and the earlier game is forgotten: the next filter that
    // matches starts from row 0.
    if (model_->rowCount() > 0) {
        table_->selectRow(row >= 0 ? row : 0);
        table_->scrollTo(model_->index(row >= 0 ? row : 0, 0));
    }
    showCount();
}

void GameChooser::showCount() {
    const int shown = model_->rowCount(), all = games_.size();
    if (shown == all)
        count_->setText(grouped(all) + " games in " + fileName_ + ". Double-click one, or select it and press Open.");
    else
        count_->setText(grouped(shown) + " of " + grouped(all) + " games match.");
    // With no rows there is nothing to open, so Open is disabled until the filter matches again.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(shown > 0);
}

void GameChooser::choose(int game) {
    // A game of -1 (no selection) leaves the dialog open and chosen_ untouched.
    if (game < 0) return;
    chosen_ = game;
    accept();
}

bool GameChooser::eventFilter(QObject* watched, QEvent* event) {
    // The filter box keeps the focus while the arrows and page keys move
    // through the table.
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // The table handles the key as if it had the focus; returning true then keeps the
            // event from the filter box. Other keys, Home and End included, fall through and edit
            // the text.
            QApplication::sendEvent(table_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace corvane
