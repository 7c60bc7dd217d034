#include "app/app.hpp"

#ifdef _WIN32
#include "platform/win32/console.hpp"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // A window program has no console of its own: --help, --version and start-up errors go to
    // the one it was started from, if any.
    tvrl::desktop::win32::use_parent_console();
#endif
    return tvrl::desktop::run_app(argc, argv);
}
