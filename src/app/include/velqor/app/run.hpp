// The desktop program's start-up: registers the facilities and the command handler, produces the
// configuration, builds the shell and runs its event loop. Ends the process; never returns.
#pragma once

namespace velqor {

[[noreturn]] void run();

}  // namespace velqor
