/*
 * Runs the setup dialog around one BoardEditor. Clicks and strokes on the view, the side buttons,
 * the whole-board buttons and the FEN box edit that model and then call changed(), which copies it
 * back into the widgets and asks for a repaint; choosing a palette tool only sets the model's
 * tool. The view holds no position of its own and reads the dialog's editor each time it paints.
 * OK passes the position to the callback given at construction, whose answer decides whether the
 * dialog closes. The picture loader at the top also serves the main window's painter.
 */
#include "ui/qt/board_editor_dialog.h"

#include "resources/resources.h"
#include "ui/geometry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace corvane {

// A picture that is missing or does not decode makes the result false, but the loop goes on, so
// the painter still gets the pictures that can be read.
bool loadBoardPictures(BoardPainter& painter) {
    bool ok = true;
    // PictureResources and PictureCodes are read with the same index, so their entries must stay
    // in the same order.
    for (int i = 0; i < 6; ++i) {
        const std::span<const unsigned char> bytes = findResource(PictureResources[i]);
        QImage image;
        if (bytes.empty() || !image.loadFromData(bytes.data(), int(bytes.size()), "PNG")) {
            ok = false;
            continue;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        // The painter is handed tightly packed pixels: row y starts at element y * width, so row 2
        // of a picture 100 pixels wide starts at 200. Copying through constScanLine keeps this
        // independent of how QImage stores its rows.
        std::vector<std::uint32_t> pixels(std::size_t(image.width()) * std::size_t(image.height()));
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(&pixels[std::size_t(y) * image.width()], image.constScanLine(y), std::size_t(image.width()) * 4);
        // The call stands to the left of && so that it runs even after an earlier failure; with ok
        // first, one bad picture would keep the later ones from the painter.
        ok = painter.setPicture(PictureCodes[i], pixels.data(), image.width(), image.height()) && ok;
    }
    return ok;
}

namespace {

const QColor Amber(255, 165, 0);

// A palette button's picture: the piece's own picture, or for the eraser
// an empty dark square crossed out.
QIcon toolIcon(EditorTool tool) {
    const int code = toolPieceCode(tool);
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    if (code != NoPiece) {
        // Indexed by piece code: 1 and 2 pick the CHECK pictures, 5 and 6 the KING pictures, and
        // the empty strings fill the places between. toolPieceCode must therefore stay within 0 to
        // 6 for this lookup.
        const char* names[] = {"", "RCHECK_PNG", "WCHECK_PNG", "", "", "RKING_PNG", "WKING_PNG"};
        const std::span<const unsigned char> bytes = findResource(names[code]);
        QPixmap piece;
        if (!bytes.empty() && piece.loadFromData(bytes.data(), int(bytes.size()), "PNG"))
            return QIcon(piece);
        // Without a readable picture the button gets an empty icon and shows its caption alone.
        return QIcon();
    }
    // The eraser's picture: a 52-pixel square with a margin of 6 on each side of the 64-pixel
    // canvas, and two strokes between 18 and 46, which cross at the centre, 32.
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(6, 6, 52, 52), QColor(58, 112, 70));
    p.setPen(QPen(QColor(235, 235, 235), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(18, 18, 46, 46);
    p.drawLine(46, 18, 18, 46);
    return QIcon(picture);
}

}  // namespace

// The editor's board: drawn by the board painter with the setup frame, the
// caption above it; a click applies the tool, a stroke with the button
// held paints it over every square it passes, the right button (or Shift)
// erases, Alt gives the move to the piece's side.
class BoardEditorView : public QWidget {
public:
    // Runs while the dialog's constructor has made none of its other widgets yet, so nothing here
    // may touch them. The view keeps a reference to the dialog and must not outlive it.
    BoardEditorView(BoardEditorDialog& dialog, bool flipped, bool squareNumbers)
        : dialog_(dialog), flipped_(flipped), squareNumbers_(squareNumbers) {
        picturesLoaded_ = loadBoardPictures(painter_);
        setMinimumSize(8 * 34, 8 * 34 + captionHeight());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Without tracking, move events arrive only while a button is held, which is the only case
        // mouseMoveEvent acts on.
        setMouseTracking(false);
        setObjectName("board");
        // A click on the board takes the focus from the FEN box, and changed() rewrites that box
        // only while it is without the focus.
        setFocusPolicy(Qt::StrongFocus);
    }

    // geometry() puts the board's top at this height or lower, so the caption, painted this far
    // above the board, never starts above the widget's edge.
    int captionHeight() const { return fontMetrics().height() + 10; }

    // Worked out from the widget's present size on each call, so painting and hit testing agree
    // without a stored layout. For a view of 488 by 520 with a caption of 26, the square is
    // min(480, 486) / 8 = 60, left is (488 - 480) / 2 = 4 and top is 26 + 14 / 2 = 33. Squares
    // stop shrinking at 16 pixels.
    BoardGeometry geometry() const {
        BoardGeometry g;
        const int caption = captionHeight();
        g.squareSize = std::max(16, std::min(width() - 8, height() - caption - 8) / 8);
        g.left = (width() - 8 * g.squareSize) / 2;
        g.top = caption + std::max(0, (height() - caption - 8 * g.squareSize) / 2);
        g.flipped = flipped_;
        return g;
    }

protected:
    QSize sizeHint() const override { return QSize(8 * 60, 8 * 60 + captionHeight()); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(64, 64, 64));
        const BoardGeometry g = geometry();
        // Composed at the screen's own pixels, so that a scaled desktop
        // shows it sharp.
        const double ratio = devicePixelRatioF();
        BoardScene scene;
        scene.position = dialog_.editor_.position();
        scene.geometry = g;
        // The scaled square is cut to whole pixels: 45 at a ratio of 1.25 gives 56, so the
        // composed board is 448 screen pixels wide. Its origin is 0, 0 because drawImage places
        // it.
        scene.geometry.squareSize = std::max(1, int(g.squareSize * ratio));
        scene.geometry.left = scene.geometry.top = 0;
        scene.setup = true;
        BannerText banner;
        painter_.compose(scene, image_, banner);
        // Wraps image_'s pixels without copying them; as the wrap is read-only, Qt copies it when
        // the ratio is set below. RGB32 ignores the alpha byte, so the board is painted opaque.
        QImage image(reinterpret_cast<const uchar*>(image_.pixels.data()), image_.width, image_.height,
                     image_.width * 4, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        p.drawImage(QPointF(g.left, g.top), image);
        if (!picturesLoaded_) {
            p.setPen(Qt::white);
            p.drawText(QRect(g.left, g.top, g.boardPixels(), g.boardPixels()), Qt::AlignCenter,
                       "Couldn't read the board's images.");
        }
        if (squareNumbers_) {
            QFont font = p.font();
            font.setPixelSize(std::max(8, g.squareSize / 6));
            font.setBold(true);
            p.setFont(font);
            p.setPen(QColor(255, 255, 255, 190));
            const int S = g.squareSize, inset = setupFrameWidth(S);
            for (int cell = 0; cell < 64; ++cell) {
                const int bit = cellToBit(cell);
                if (bit == LightCell) continue;
                // Flipping turns the board by half, so cell 0 is shown in place 63, at the bottom
                // right. Only the place changes; the number still comes from the cell's own bit.
                const int shown = g.flipped ? 63 - cell : cell;
                p.drawText(QRect(g.left + (shown % 8) * S + inset, g.top + (shown / 8) * S + inset / 2, S / 2, S / 3),
                           Qt::AlignLeft | Qt::AlignTop, QString::number(bitToSquare(bit)));
            }
        }
        // The caption, in the frame's colour, above the board.
        QFont font = this->font();
        font.setBold(true);
        p.setFont(font);
        p.setPen(Amber);
        p.drawText(QRect(g.left, g.top - captionHeight(), g.boardPixels(), captionHeight()),
                   Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::fromStdString(setupCaption(dialog_.editor_.position().sideToMove, false)));
    }

    // The order of the tests sets what wins: the right button or Shift erases even with Alt held,
    // then Alt gives the move, and only a plain left click applies the tool.
    void mousePressEvent(QMouseEvent* event) override {
        const QPointF at = event->position();
        const int cell = cellAtPoint(geometry(), at.x(), at.y());
        // Set before the return for a press outside the board, so a stroke begun outside edits the
        // first square it enters, while one begun on a square does not edit that square a second
        // time.
        lastCell_ = cell;
        if (cell == NoSquare) return;
        BoardEditor& e = dialog_.editor_;
        bool changed = false;
        if (event->button() == Qt::RightButton || (event->modifiers() & Qt::ShiftModifier))
            changed = e.erase(cell);
        else if (event->modifiers() & Qt::AltModifier)
            changed = e.takeSideOf(cell);
        else if (event->button() == Qt::LeftButton)
            changed = e.click(cell);
        // changed() also hides the problem text, so a click that alters nothing leaves a message
        // standing.
        if (changed) dialog_.changed();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) return;
        const QPointF at = event->position();
        const int cell = cellAtPoint(geometry(), at.x(), at.y());
        // Many move events fall within one square; comparing with lastCell_ makes the stroke act
        // once on entering it instead of on every event.
        if (cell == NoSquare || cell == lastCell_) return;
        lastCell_ = cell;
        BoardEditor& e = dialog_.editor_;
        const bool erasing = (event->buttons() & Qt::RightButton) || (event->modifiers() & Qt::ShiftModifier);
        // An Alt stroke edits nothing, not even with the right button, unlike a press, where
        // erasing comes first. lastCell_ has already moved on, so letting go of Alt takes effect
        // from the next square.
        if (event->modifiers() & Qt::AltModifier) return;
        if (erasing ? e.erase(cell) : e.paint(cell)) dialog_.changed();
    }

private:
    BoardEditorDialog& dialog_;
    bool flipped_, squareNumbers_;
    bool picturesLoaded_ = false;
    BoardPainter painter_;
    PixelImage image_;
    // The cell the stroke handled last, or NoSquare. It is kept after the button is released, and
    // the next press sets it anew.
    int lastCell_ = NoSquare;
};

// The widgets are made without a parent and get one when the layouts are installed on the dialog.
// The first changed() stands near the end because it writes to the side buttons, the FEN box, the
// summary, the problem label and the view, which must all exist by then.
BoardEditorDialog::BoardEditorDialog(const Position& start, bool flipped, bool squareNumbers, Accept accept,
                                     QWidget* parent)
    : QDialog(parent), editor_(start), accept_(std::move(accept)) {
    setWindowTitle("Set Up Position");
    setObjectName("boardEditor");
    view_ = new BoardEditorView(*this, flipped, squareNumbers);

    // The palette.
    auto* palette = new QGroupBox("Place");
    auto* paletteLayout = new QVBoxLayout(palette);
    auto* group = new QButtonGroup(this);
    // Object names in the order of EditorTools. The same index is also the button's id in the
    // group and its place in tools_, where toolButton() looks it up.
    const char* names[] = {"RedMan", "RedKing", "WhiteMan", "WhiteKing", "Eraser"};
    for (int i = 0; i < 5; ++i) {
        const EditorTool tool = EditorTools[i];
        auto* button = new QToolButton;
        button->setText(toolCaption(tool));
        button->setIcon(toolIcon(tool));
        button->setIconSize(QSize(28, 28));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setObjectName(QString("tool") + names[i]);
        // The tool in hand stands out in the frame's amber.
        button->setStyleSheet("QToolButton { padding: 3px; } QToolButton:checked { border: 3px solid rgb(255, 165, 0); "
                              "border-radius: 4px; background: rgb(255, 236, 200); }");
        button->setToolTip(tool == EditorTool::Eraser
                               ? "Click a piece to take it away (the right button erases with any tool)"
                               : QString("Click a square to place a %1 there; click it again to take it away; hold "
                                         "the button and sweep to fill several squares")
                                     .arg(toolCaption(tool)).toLower());
        group->addButton(button, i);
        paletteLayout->addWidget(button);
        tools_[i] = button;
        QObject::connect(button, &QToolButton::clicked, this, [this, tool] { editor_.tool = tool; });
    }
    // setChecked sends no clicked signal, so editor_.tool is not set here. The checked button and
    // the model agree as long as the editor starts with EditorTools[0].
    tools_[0]->setChecked(true);

    // The side to move.
    auto* side = new QGroupBox("To move");
    auto* sideLayout = new QVBoxLayout(side);
    redToMove_ = new QRadioButton("&Red to move");
    whiteToMove_ = new QRadioButton("&White to move");
    redToMove_->setObjectName("redToMove");
    whiteToMove_->setObjectName("whiteToMove");
    sideLayout->addWidget(redToMove_);
    sideLayout->addWidget(whiteToMove_);
    // clicked comes from the user's action and not from setChecked, so changed() can check the
    // matching button without running this again. The side the player sees as Red is Black in the
    // code.
    QObject::connect(redToMove_, &QRadioButton::clicked, this, [this] {
        editor_.setSideToMove(Black);
        changed();
    });
    QObject::connect(whiteToMove_, &QRadioButton::clicked, this, [this] {
        editor_.setSideToMove(White);
        changed();
    });

    // The whole board at once.
    auto* clear = new QPushButton("&Clear Board");
    auto* startButton = new QPushButton("&Start Position");
    auto* paste = new QPushButton("&Paste FEN");
    clear->setObjectName("clearBoard");
    startButton->setObjectName("startPosition");
    paste->setObjectName("pasteFen");
    paste->setToolTip("Takes the position from the clipboard's FEN text (Ctrl+V)");
    QObject::connect(clear, &QPushButton::clicked, this, [this] {
        editor_.clear();
        changed();
    });
    QObject::connect(startButton, &QPushButton::clicked, this, [this] {
        editor_.setStart();
        changed();
    });
    QObject::connect(paste, &QPushButton::clicked, this, [this] { pasteFen(); });

    auto* side_panel = new QVBoxLayout;
    side_panel->addWidget(palette);
    side_panel->addWidget(side);
    side_panel->addWidget(clear);
    side_panel->addWidget(startButton);
    side_panel->addWidget(paste);
    side_panel->addStretch(1);

    // The position as FEN, the summary and why OK refused.
    fen_ = new QLineEdit;
    fen_->setObjectName("fen");
    fen_->setToolTip("The position as FEN text: type or paste one and press Enter");
    // textEdited is sent for the user's own edits and not for setText, so the FEN written by
    // changed() is not read back in.
    QObject::connect(fen_, &QLineEdit::textEdited, this, [this] { applyFenText(false); });
    QObject::connect(fen_, &QLineEdit::returnPressed, this, [this] { applyFenText(true); });
    auto* fenRow = new QHBoxLayout;
    auto* fenLabel = new QLabel("&FEN:");
    fenLabel->setBuddy(fen_);
    fenRow->addWidget(fenLabel);
    fenRow->addWidget(fen_, 1);
    summary_ = new QLabel;
    summary_->setObjectName("summary");
    problem_ = new QLabel;
    problem_->setObjectName("problem");
    problem_->setWordWrap(true);
    problem_->setStyleSheet("color: rgb(190, 0, 0);");
    problem_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Enter in the FEN box reads the text; it never closes the editor.
    for (QAbstractButton* b : buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(b)) push->setAutoDefault(false), push->setDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Ok)->setToolTip("A new game from this position (the computer does not move)");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    buttons->button(QDialogButtonBox::Cancel)->setToolTip("Back to the game as it was");
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { tryAccept(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Push buttons in a dialog are auto-default, so without this Enter could press one of them and
    // replace the whole board.
    for (QPushButton* b : {clear, startButton, paste}) b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(view_, 1);
    top->addLayout(side_panel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(fenRow);
    all->addWidget(summary_);
    all->addWidget(problem_);
    all->addWidget(buttons);

    // A line edit claims the paste key while it has the focus, so there Ctrl+V inserts text and
    // goes through applyFenText(); elsewhere in the dialog this shortcut runs.
    auto* pasteKey = new QShortcut(QKeySequence::Paste, this);
    QObject::connect(pasteKey, &QShortcut::activated, this, [this] { pasteFen(); });
    changed();
    view_->setFocus();
}

BoardEditorDialog::~BoardEditorDialog() = default;

QWidget* BoardEditorDialog::boardView() const { return view_; }

// A line edit sends returnPressed and then lets the key travel on to the dialog, so the FEN has
// already been read when Enter arrives here. QDialog would look for a default button to press;
// other keys still go to it, so Escape cancels.
void BoardEditorDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QPoint BoardEditorDialog::cellCentre(int cell) const {
    const Point p = cellCenter(view_->geometry(), cell);
    return QPoint(p.x, p.y);
}

QAbstractButton* BoardEditorDialog::toolButton(EditorTool tool) const {
    for (int i = 0; i < 5; ++i)
        if (EditorTools[i] == tool) return tools_[i];
    return nullptr;
}

// isVisible() is also false while the dialog itself is not shown, so a problem reads as empty
// until then.
QString BoardEditorDialog::problemText() const { return problem_->isVisible() ? problem_->text() : QString(); }

void BoardEditorDialog::changed() {
    const Position& p = editor_.position();
    (p.sideToMove == Black ? redToMove_ : whiteToMove_)->setChecked(true);
    // While the user types, the box is left alone; otherwise every text that can be read would be
    // replaced by its written-out form under the cursor.
    if (!fen_->hasFocus()) fen_->setText(QString::fromStdString(writeFen(p)));
    summary_->setText(QString::fromStdString(editor_.summary()));
    problem_->hide();
    view_->update();
}

void BoardEditorDialog::showProblem(const QString& text) {
    problem_->setText(text);
    problem_->show();
}

// Runs with final false on each edit and with true on Enter. A half-typed FEN that cannot be read
// is passed over in silence; only Enter reports why.
void BoardEditorDialog::applyFenText(bool final) {
    std::string why;
    if (editor_.pasteFen(fen_->text().toStdString(), why)) {
        // changed() skips the box while it has the focus, so Enter puts the written-out FEN there
        // itself.
        if (final) fen_->setText(QString::fromStdString(writeFen(editor_.position())));
        changed();
    } else if (final) {
        showProblem("Can't read that FEN: " + QString::fromStdString(why) + ".");
    }
}

void BoardEditorDialog::pasteFen() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (text.isEmpty()) {
        showProblem("The clipboard holds no text to read as FEN.");
        return;
    }
    std::string why;
    // At most 512 characters are read. The text was trimmed before, so leading blanks do not use
    // up the limit.
    if (!editor_.pasteFen(text.left(512).toStdString(), why)) {
        showProblem("Can't read the clipboard's text as FEN: " + QString::fromStdString(why) + ".");
        return;
    }
    fen_->setText(QString::fromStdString(writeFen(editor_.position())));
    changed();
}

// Started closes the dialog as accepted, and Refused keeps it open with the reason. Kept also
// leaves it open but adds no message, so the player can go on editing.
void BoardEditorDialog::tryAccept() {
    std::string why;
    switch (accept_(editor_.position(), why)) {
    case GameWindow::SetUpAnswer::Started: accept(); break;
    case GameWindow::SetUpAnswer::Refused: showProblem(QString::fromStdString(why)); break;
    case GameWindow::SetUpAnswer::Kept: break;
    }
}

}  // namespace corvane
