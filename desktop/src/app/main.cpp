#include "app/app.hpp"

int main(int argc, char** argv) {
    return tvrl::desktop::run_app(argc, argv);
}
