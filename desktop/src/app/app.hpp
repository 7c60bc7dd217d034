#pragma once

namespace tvrl::desktop {

// The program: the ApiClient, then the shell with its commands, then window "main" until it is
// closed. Returns the process exit status.
int run_app(int argc, char** argv);

}  // namespace tvrl::desktop
