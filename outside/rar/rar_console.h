// RAR.EXE's console: data on standard output (or the file a '>' in its own tail names),
// messages, questions answered on standard input, and the user's break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outside/rar/rar_cli.h"
#include "platform/dos/dos.h"

namespace kx::rar {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the running command to stop at the next file or
// block, so that an archive being written is dropped and the old one stays; a second signal,
// or one that comes while a question waits for its answer, ends the program at once.
void InstallBreakHandler();
bool BreakRequested();

class RarConsole {
  public:
    // `quiet`: progress messages go to standard error, so that standard output carries only
    // the data (listings with -std, printed files).
    RarConsole(Dos& dos, bool quiet, bool assumeYes);
    ~RarConsole();
    RarConsole(const RarConsole&) = delete;
    RarConsole& operator=(const RarConsole&) = delete;

    // Carries out a '>' or '>>' that reached the program in its tail; DOS error code.
    DosError Redirect(const Redirection& redirection);

    // Data: CP437 bytes as they are, and UTF-8 lines ended with CR LF.
    bool Data(std::string_view cp437);
    void DataLine(std::string_view utf8);
    // Progress and results (UTF-8 lines).
    void Message(std::string_view utf8);
    // Errors and warnings: always on standard error, never into a capture.
    void Error(std::string_view utf8);

    // Asks on the console; the answer is the upper-cased first letter of the line typed
    // ('Y' counts as 'J'), or 0 at the end of the input. -y answers 'J' without asking.
    char Ask(std::string_view questionUtf8);
    // One line typed on standard input (CP437, without its line end); nothing at its end.
    std::optional<std::string> ReadLine();
    // A line typed without echo on a terminal (a password); the prompt goes to standard error.
    std::optional<std::string> ReadSecret(std::string_view promptUtf8);
    // Lines up to one holding only "." or Ctrl-Z, or the end of the input, joined with CR LF.
    std::string ReadText(std::string_view promptUtf8);

    // Whether a person reads standard output and types on standard input (the help pages
    // then stop after each screen).
    bool Interactive() const;
    uint16_t DataHandle() const { return out_; }
    Dos& GetDos() { return dos_; }

  private:
    void Write(uint16_t handle, std::string_view utf8Line);

    Dos& dos_;
    bool quiet_;
    bool assumeYes_;
    uint16_t out_ = 1;
    bool redirected_ = false;
    bool inputEnded_ = false;
    std::string input_;  // bytes read from standard input beyond the last line handed out
};

}  // namespace kx::rar
