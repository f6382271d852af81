// tabvance-cli: the export engine without a window.

#include "cli/interrupt.h"
#include "cli/run.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Lives until main returns, so signals are noted for the whole of run().
    const tabvance::cli::InterruptHandling interrupts;
    const int status = tabvance::cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                          std::cerr, ::isatty(STDERR_FILENO) == 1);
    // A noted signal overrides run's own status: SIGINT gives 130, even when run finished.
    if (const int signal = tabvance::cli::interruptSignal())
        return tabvance::cli::interruptedStatus(signal);
    return status;
}
