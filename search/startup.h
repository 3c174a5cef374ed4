// Engine start-up: filling an engine (nets, search parameters, opening
// book, transposition table, endgame database) and the report of what was
// loaded.
#pragma once

#include "search/engine.h"

#include <string>

namespace corvane {

// The one start-up of every engine (the window's, Analyse Game's, the
// console tools', the engine library's, the tests'): nets, search
// parameters, the book, the main thread's buffers, the table, the book
// file, the endgame database and the start position. Ready when the engine
// can search with every net; NetsMissing when it can search but not every
// net loaded, which the tools, the library and Analyse Game refuse with
// netsNotLoadedMessage (the window's own engine starts anyway, its report
// saying so); NoSearchBuffers, with the engine unusable, when the main
// search thread's buffers could not be had: the caller prints
// SearchBuffersMessage and stops.
enum class EngineStart { Ready, NetsMissing, NoSearchBuffers };
[[nodiscard]] EngineStart startEngine(Engine& engine);
inline constexpr const char* SearchBuffersMessage = "Could not allocate the search thread buffers\n";
// What was loaded, one line each: database, book, nets, threads and, when a
// parameter file was read, its values. While the book is in play (the
// window's engine; the tools switch it off) the book line also names the
// file it came from.
std::string engineReport(const Engine& engine);

// The opening book file the start-up reads: "opening.cvb" in the current
// folder (currentFolder; empty means the process's own, giving the bare
// name), else the installed one (share/corvane/ beside the program's bin/
// folder), else the one the build put beside the executable. Only regular
// files count; returns an empty text when there is none.
inline constexpr const char* BookFileName = "opening.cvb";
std::string findOpeningBookFile(const std::string& currentFolder, const std::string& executableFolder);
// The folder of the running executable (from /proc/self/exe), or an empty
// text when it cannot be told.
std::string executableFolder();
// A user's own files: the search parameters, a database container that
// replaces the built-in tables and the distance-to-win folder. Each is
// looked for in the current folder, then in the user's data folder; the
// engine report names the ones the start-up used.
inline constexpr const char* SearchParamsFileName = "search_params.txt";
// $XDG_DATA_HOME/corvane when that variable holds an absolute path, else
// ~/.local/share/corvane ($HOME); on Windows %LOCALAPPDATA%\corvane. Empty
// when the environment names no home.
std::string userDataFolder();
// name in currentFolder (empty: the process's own, giving the bare name),
// else in userFolder (skipped when empty): a regular file, or with folder a
// folder. Empty when neither has one.
std::string findUserFile(const std::string& name, bool folder, const std::string& currentFolder,
                         const std::string& userFolder);

}  // namespace corvane
