#pragma once
// Test builds only: the native open and save dialogs (and on Windows the OK/Cancel
// confirmation) answered from a file of queued answers instead of by a person, so end-to-end
// tests can upload and download real files. An answer is the dialog's return value as far as the
// rest of the host is concerned.

#include <optional>
#include <string>

#include "host/reply.hpp"

namespace tvrl::desktop {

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

    // Takes the next answer for an OK/Cancel question: true is OK; false, null, anything else or
    // nothing queued is Cancel, since what no one confirmed must not be done.
    bool next_confirmation();

  private:
    // The first queued line, taken off the file; an empty text when nothing is queued, nothing
    // when the file could not be rewritten without it.
    std::optional<std::string> take();
    std::string file_;
};

}  // namespace tvrl::desktop
