#pragma once
// Test builds only: the native open and save dialogs answered from a file of queued answers
// instead of by a person, so end-to-end tests can upload and download real files. An answer is
// the dialog's return value as far as the rest of the host is concerned.

#include <string>

#include "host/reply.hpp"

namespace tvrl::shell {

class DialogAnswers {
  public:
    // `file`: one JSON value per line, taken first line first: null (the dialog was cancelled),
    // a path, or an array of paths. The file is read again at every dialog, so a test can queue
    // answers while the program runs.
    explicit DialogAnswers(std::string file) : file_(std::move(file)) {}

    // Takes the next answer off the file, shaped as the dialog returns it: a path, or an array
    // of paths when `multiple` is set. Nothing queued counts as a cancel, never as a real dialog
    // that no one would answer.
    Reply next(bool multiple);

  private:
    std::string file_;
};

}  // namespace tvrl::shell
