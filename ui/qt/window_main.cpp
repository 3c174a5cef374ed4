#include "ui/qt/window_main.h"

#include "ui/qt/checkers_window.h"
#include "ui/window_args.h"

#include "search/startup.h"
#include "ui/kept_game.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane {
namespace {

int (*fallback)(const char* file) = nullptr;
std::string requestedFile;
bool starting = false;
QtMessageHandler previousHandler = nullptr;

// While the application starts, a platform plugin that cannot open its
// display ends the program through qFatal; that becomes the no-display
// answer instead of an abort. Qt's warnings about the failed connection are
// not repeated: the one line the fallback prints says it.
void startMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (starting) {
        if (type == QtFatalMsg) {
            const int code = fallback(requestedFile.empty() ? nullptr : requestedFile.c_str());
            std::fflush(stdout);
            std::_Exit(code);
        }
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int runWindow(int argc, char** argv, int (*noDisplay)(const char* file)) {
    // A platform chosen explicitly (offscreen, vnc, ...), on the command
    // line or in the environment, needs no display; otherwise X11 or
    // Wayland must be named by the environment.
    const WindowArguments arguments = readWindowArguments(argc, argv);
    requestedFile = arguments.file;
    const char* file = requestedFile.empty() ? nullptr : requestedFile.c_str();
    if (needsDisplay(arguments, std::getenv("QT_QPA_PLATFORM")) && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return noDisplay(file);

    fallback = noDisplay;
    starting = true;
    previousHandler = qInstallMessageHandler(startMessages);
    QApplication app(argc, argv);
    starting = false;
    // Qt takes the user's locale for the C library too; the window's texts
    // and fields are the program's own ("0.5s", "1.40s", a level of "2.5"
    // seconds), written and read with a decimal point whatever the desktop's
    // language.
    std::setlocale(LC_NUMERIC, "C");

    CheckersWindow::setSettingsEnabled(true);
    CheckersWindow::setPromptsEnabled(true);
    // The current game is kept in the user's data folder (XDG_DATA_HOME).
    if (const std::string folder = userDataFolder(); !folder.empty())
        CheckersWindow::setKeptGameFilePath(folder + "/" + KeptGameFileName);
    CheckersWindow window;
    window.create();
    // A game file named on the command line opens once the window shows,
    // so its chooser (a file of many games) or its error has a window to
    // stand on. Qt has taken its own options out of the arguments by now.
    const QStringList words = QCoreApplication::arguments();
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i].startsWith('-')) continue;
        const std::string path = QFile::encodeName(words[i]).toStdString();
        QTimer::singleShot(0, &window, [&window, path] { window.openGameFile(path); });
        break;
    }
    return app.exec();
}

}  // namespace corvane
