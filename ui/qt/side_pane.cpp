/*
 * Shows the state of a game beside the board and reports the player's choices back. The
 * constructor builds the widgets once; after that, display is the way new state comes in, and it
 * fills the move table before it selects the current cell there. Choices leave through callbacks
 * such as moveChosen and computerChosen, which may be unset and are tested before each call. The
 * pane remembers the side, rows and report it last showed, so a repeated display leaves those
 * widgets alone and keeps scroll positions.
 */
#include "ui/qt/side_pane.h"

#include "board/movegen.h"
#include "ui/eval_graph.h"
#include "ui/score_text.h"
#include "ui/qt/eval_graph_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QFontMetrics>

namespace corvane {
namespace {

QPixmap pieceIcon(bool red, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(red ? QColor(200, 35, 35) : QColor(245, 245, 240));
    // The inset of 1.5 keeps the whole outline, which is 1.5 wide and centred on the ellipse's
    // edge, inside the pixmap.
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    return pixmap;
}

bool sameEntry(const MoveListEntry& a, const MoveListEntry& b) {
    return a.ply == b.ply && a.notation == b.notation && a.comment == b.comment;
}

bool sameRow(const MoveListRow& a, const MoveListRow& b) {
    return a.number == b.number && sameEntry(a.red, b.red) && sameEntry(a.white, b.white);
}

// Makes the table cell for one half of a row. The caller hands the item to the table, which then
// owns it.
QTableWidgetItem* moveItem(const MoveListEntry& entry) {
    // An analysed move: its mark and the analysis' line; another comment
    // in braces.
    QString text = QString::fromStdString(markedNotation(entry));
    if (entry.analysis) {
        if (!entry.note.empty()) text += "\n{" + QString::fromStdString(entry.note) + "}";
        text += "\n" + QString::fromStdString(annotationLine(*entry.analysis));
    }
    else if (!entry.comment.empty())
        text += "\n{" + QString::fromStdString(entry.comment) + "}";
    auto* item = new QTableWidgetItem(text);
    if (entry.analysis && entry.analysis->mark != MoveMark::None) {
        item->setForeground(entry.analysis->mark == MoveMark::Blunder ? QColor(190, 20, 20) : QColor(180, 100, 0));
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    // A negative ply marks a half without a move: its cell cannot be selected. The ply also
    // travels in UserRole, where the click handler reads it back.
    item->setFlags(entry.ply >= 0 ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
    item->setData(Qt::UserRole, entry.ply);
    if (entry.analysis)
        item->setToolTip(QString::fromStdString(annotationTip(*entry.analysis) +
                                                (entry.note.empty() ? "" : "\n{" + entry.note + "}")));
    else if (!entry.comment.empty())
        item->setToolTip(QString::fromStdString(entry.comment));
    return item;
}

}  // namespace

SidePane::SidePane(QWidget* parent) : QWidget(parent) {
    setObjectName("sidePane");
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* turnRow = new QHBoxLayout;
    turnIcon_ = new QLabel(this);
    turn_ = new QLabel(this);
    QFont bold = turn_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    turn_->setFont(bold);
    turnRow->addWidget(turnIcon_);
    turnRow->addWidget(turn_, 1);
    layout->addLayout(turnRow);
    result_ = new QLabel(this);
    result_->setFont(bold);
    result_->setStyleSheet("color: rgb(150, 20, 20);");
    // The line keeps its place while it is empty, so that nothing under it
    // (the move list) moves when a result comes or goes.
    result_->setMinimumHeight(QFontMetrics(bold).height());
    layout->addWidget(result_);

    auto* computerRow = new QHBoxLayout;
    auto* computerLabel = new QLabel("Computer:", this);
    computer_ = new QComboBox(this);
    // The order matters: the index goes unchanged to computerChosen, and display sets the current
    // index from the numeric value of computerSide or PaneAnalyze. A new or moved entry has to
    // keep all of these in step.
    computer_->addItems({"Plays Red", "Plays White", "Off (two players)", "Analyzes"});
    computer_->setToolTip("Who the computer plays (the Computer menu's first items)");
    computerRow->addWidget(computerLabel);
    computerRow->addWidget(computer_, 1);
    layout->addLayout(computerRow);
    // activated comes from the user's choice, not from setCurrentIndex; the updating_ test also
    // keeps anything raised during display from being reported as a choice.
    QObject::connect(computer_, &QComboBox::activated, this, [this](int index) {
        if (!updating_ && computerChosen) computerChosen(index);
    });

    auto* tagsRow = new QHBoxLayout;
    tags_ = new QLabel(this);
    tags_->setWordWrap(true);
    tags_->setTextFormat(Qt::PlainText);
    tags_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_ = new QPushButton("Details...", this);
    details_->setToolTip("Edit the game's players, event, date and result (Game > Game Details...)");
    details_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(details_, &QPushButton::clicked, this, [this] {
        if (detailsWanted) detailsWanted();
    });
    tagsRow->addWidget(tags_, 1);
    tagsRow->addWidget(details_, 0, Qt::AlignTop);
    layout->addLayout(tagsRow);

    split_ = new QSplitter(Qt::Vertical, this);
    split_->setChildrenCollapsible(false);
    moves_ = new QTableWidget(0, 3, split_);
    moves_->setObjectName("moveList");
    moves_->setHorizontalHeaderLabels({"", "Red", "White"});
    moves_->verticalHeader()->hide();
    moves_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    moves_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    moves_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    moves_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    moves_->setSelectionMode(QAbstractItemView::SingleSelection);
    moves_->setWordWrap(true);
    moves_->setFocusPolicy(Qt::NoFocus);  // the arrow keys stay the board's
    moves_->setToolTip("Click a move to show the position after it");
    // Column 0 holds the move numbers, and a half without a move carries a negative ply, so
    // neither reports a choice.
    QObject::connect(moves_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        const QTableWidgetItem* item = moves_->item(row, column);
        if (!item || column == 0) return;
        const int ply = item->data(Qt::UserRole).toInt();
        if (ply < 0 || !moveChosen) return;
        // The clicked move is where the pointer is: the list stays put.
        chosenByClick_ = true;
        // The flag is up just for the length of this call. If the callback leads back into display
        // before it returns, display sees the flag and leaves the scroll position alone.
        moveChosen(ply);
        chosenByClick_ = false;
    });
    // Qt delivers wheel events over the cells to the viewport, not to the table itself, so the
    // filter has to sit there. The scroll bar is a separate widget and is not affected.
    moves_->viewport()->installEventFilter(this);
    graph_ = new EvalGraphWidget(split_);
    // Stays hidden until display finds at least one known score.
    graph_->hide();
    // The graph counts positions while moveChosen counts moves from 0: a click on graph ply 5
    // passes 4, and one on ply 0, the start, passes -1.
    graph_->plyChosen = [this](int ply) {
        if (moveChosen) moveChosen(ply - 1);  // the position after move ply - 1
    };
    report_ = new QPlainTextEdit(split_);
    report_->setObjectName("engineReport");
    report_->setReadOnly(true);
    report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    report_->setFocusPolicy(Qt::NoFocus);
    report_->setToolTip("The engine's report: who stands better, its best move, depth and speed, and the line it expects");
    report_->setPlaceholderText("The engine's report shows here while the computer thinks or analyzes.");
    split_->addWidget(moves_);
    split_->addWidget(graph_);
    split_->addWidget(report_);
    // When the pane grows, the extra height is shared 3 : 1 : 2 between the moves, the graph and
    // the report. The indexes follow the order in which the three were added.
    split_->setStretchFactor(0, 3);
    split_->setStretchFactor(1, 1);
    split_->setStretchFactor(2, 2);
    layout->addWidget(split_, 1);
}

// Brings every part of the pane to the given state. Record and document may be null: the tags then
// keep their text without a document, and the moves and graph keep their content unless both are
// given.
void SidePane::display(const PaneState& s) {
    updating_ = true;
    const bool red = s.board.sideToMove != White;
    // The icon is painted again only when the side to move changes, not at each step through the
    // game.
    if (shownSide_ != int(s.board.sideToMove)) {
        const int size = std::max(14, turn_->fontMetrics().height());
        turnIcon_->setPixmap(pieceIcon(red, size));
        shownSide_ = s.board.sideToMove;
    }
    turn_->setText(QString::fromStdString(sideToMoveText(s.board)));
    std::string result;
    if (s.record && s.document) {
        // The game's result (decided on the board at the record's end, or
        // the loaded one) at every ply shown, so it stays while the game
        // is stepped through.
        result = resultWords(gameResult(*s.document, *s.record));
    }
    // Without a game, or with one that has no result yet, the position on the board is asked
    // instead.
    if (result.empty()) result = boardResultText(s.board);
    result_->setText(QString::fromStdString(result));
    // Analysis takes precedence: while it is on, computerSide is not shown.
    computer_->setCurrentIndex(s.analyze ? int(PaneAnalyze) : static_cast<int>(s.computerSide));

    if (s.document) {
        const auto line = [&](const char* name) { return tagValue(*s.document, name); };
        QStringList lines;
        const std::string black = line("Black"), white = line("White");
        // The Black tag holds the player shown as Red. One missing name becomes a question mark,
        // so a game with just a White tag still gets its line starting "Red: ?"; with both missing
        // the line is left out.
        if (!black.empty() || !white.empty())
            lines << QString::fromStdString("Red: " + (black.empty() ? "?" : black) + "   White: " +
                                            (white.empty() ? "?" : white));
        QStringList more;
        for (const char* name : {"Event", "Date", "Site", "Round"})
            if (!line(name).empty()) more << QString::fromStdString(line(name));
        if (!more.isEmpty()) lines << more.join("  ·  ");
        tags_->setText(lines.isEmpty() ? QString("No game details") : lines.join("\n"));
    }
    if (s.record && s.document) {
        showMoves(moveListRows(*s.record, *s.document));
        std::vector<int> scores = graphScores(*s.document, *s.record);
        // The tips have to be made before the next call, which moves the scores away and leaves
        // this vector without usable content.
        graph_->setTips(graphTips(*s.record, scores));
        graph_->setGraph(std::move(scores), graphMarks(*s.document, *s.record), s.ply);
        graph_->setVisible(graph_->hasScores());
    }
    // The cell is worked out from the record's start position, not from the board shown; the board
    // stands in when there is no record. A row outside the table, such as before the first move,
    // falls to the branch that clears the selection.
    const MoveListCell current = currentMoveCell(s.record ? s.record->start : s.board, s.ply);
    if (current.row >= 0 && current.row < moves_->rowCount()) {
        // Setting the current cell scrolls to it on its own; a clicked move
        // is already under the pointer and must stay there, any other is
        // brought just into view (not centred, so stepping does not make
        // the list jump).
        const bool autoScroll = moves_->hasAutoScroll();
        moves_->setAutoScroll(false);
        // Column 0 is the number, so half 0 lands in column 1 (Red) and half 1 in column 2
        // (White).
        moves_->setCurrentCell(current.row, 1 + current.half);
        moves_->setAutoScroll(autoScroll);
        if (!chosenByClick_)
            moves_->scrollToItem(moves_->item(current.row, 1 + current.half), QAbstractItemView::EnsureVisible);
    } else {
        moves_->clearSelection();
        moves_->setCurrentItem(nullptr);
        if (!chosenByClick_) moves_->scrollToTop();
    }
    const QString report = QString::fromStdString(s.report);
    // Setting the text again would drop the player's selection in the report, so an unchanged
    // report is skipped.
    if (report != shownReport_) {
        shownReport_ = report;
        showReport(report);
    }
    updating_ = false;
}

void SidePane::showReport(const QString& report) {
    // A new report keeps the place the player scrolled to.
    QScrollBar* bar = report_->verticalScrollBar();
    // Read before setPlainText, which puts the view back at the top. When the value is set again
    // at the end, the scroll bar limits it to its new range, so a shorter report is no problem.
    const int at = bar->value();
    report_->setPlainText(report);
    // The line under the status line (the score, a result or a message)
    // in bold.
    if (report.startsWith("Red: ") && report_->document()->blockCount() > 1) {
        // Blocks count from 0, so block 1 is the second line. Moving to its end with KeepAnchor
        // selects it, and merging the format changes the weight alone.
        QTextCursor line(report_->document()->findBlockByNumber(1));
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        line.mergeCharFormat(bold);
    }
    bar->setValue(at);
}

void SidePane::showMoves(const std::vector<MoveListRow>& rows) {
    // Only the rows from the first one that differs are made again: a move
    // at the end of a long game changes its last row, and making every row
    // and measuring its height again took about 0.1 s for 200 rows.
    std::size_t first = 0;
    while (first < rows.size() && first < shownRows_.size() && sameRow(rows[first], shownRows_[first])) ++first;
    // Both tests are needed. With 40 rows shown and the first 38 given, all 38 match but the sizes
    // differ: the work goes on, setRowCount cuts two rows and the loop makes none. With 40 rows
    // and a change in the last, first is 39 and one row is made.
    if (first == rows.size() && rows.size() == shownRows_.size()) return;
    moves_->setRowCount(int(rows.size()));
    for (int r = int(first); r < int(rows.size()); ++r) {
        auto* number = new QTableWidgetItem(QString::number(rows[std::size_t(r)].number) + ".");
        number->setFlags(Qt::NoItemFlags);
        number->setForeground(QColor(110, 110, 110));
        // setItem takes ownership and deletes the item that was in the cell, so the old ones need
        // no clean-up here.
        moves_->setItem(r, 0, number);
        moves_->setItem(r, 1, moveItem(rows[std::size_t(r)].red));
        moves_->setItem(r, 2, moveItem(rows[std::size_t(r)].white));
        // Has to follow the three setItem calls, because the height is measured from the row's
        // present text, which may run over several lines.
        moves_->resizeRowToContents(r);
    }
    // Must match what the table holds, since the next call trusts it to decide which rows can
    // stay.
    shownRows_ = rows;
}

bool SidePane::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the moves steps through the game (the list follows
    // the move shown); over the scroll bar it still scrolls the list.
    if (watched == moves_->viewport() && event->type() == QEvent::Wheel) {
        if (wheelTurned) wheelTurned(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Returning true ends the event here, so the table does not scroll as well, even when
        // wheelTurned is unset. The angle is in eighths of a degree; a usual mouse notch is 120.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString SidePane::turnText() const { return turn_->text(); }
QString SidePane::resultText() const { return result_->isVisible() || !result_->text().isEmpty() ? result_->text() : QString(); }
QString SidePane::tagsText() const { return tags_->text(); }
QString SidePane::reportText() const { return report_->toPlainText(); }

}  // namespace corvane
