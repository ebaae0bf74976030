#pragma once

#include "generator/output/stop_cleanup.h"

namespace mimeon::cli {

// How the command line ends on a signal. Every signal whose default action ends the process (but
// the crash signals, and SIGPIPE, which is ignored so that a reader going away shows as EPIPE and
// ends the run quietly) removes the outputs' temporary files and then ends the process by that
// same signal, so that whoever started it sees why. While a database transaction is open in an
// existing file, a first signal is only noted: the output rolls its transaction back and throws
// StopRequested, which ends the process by that signal through endByStop(); a second signal ends
// it at once. A signal that was ignored when the program started (SIGHUP under nohup) stays ignored.
// Installed by a run that writes a file (--output); a run to standard output leaves nothing behind,
// so its signals keep their default actions.
void installStopPolicy();

[[noreturn]] void endByStop(const generator::StopRequested& stop);

}  // namespace mimeon::cli
