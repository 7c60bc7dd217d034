#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>

#include "db.hpp"
#include "files.hpp"
#include "guard.hpp"
#include "http.hpp"
#include "options.hpp"

namespace tvrl::demo {

// The demo CRM server: opens (and on first start creates and seeds) the data folder, then
// serves the API under /api/v1/ and the stored files under /files/.
class DemoServer {
  public:
    explicit DemoServer(const Options& options);

    // Binds the listening socket; returns the port (the chosen one when the options say 0).
    int bind();
    // Serves until stop() is called from another thread.
    void run();
    void stop();

    const std::filesystem::path& data_dir() const { return data_dir_; }

  private:
    Options options_;
    std::filesystem::path data_dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<FileStore> files_;
    std::unique_ptr<Backend> backend_;
    GuardedServer http_;
};

}  // namespace tvrl::demo
