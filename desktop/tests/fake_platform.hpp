#pragma once
// A platform for the IPC plumbing's tests: records what the page asked of the shell and runs
// "main thread" tasks when the test drains its queue.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/utf16.hpp"
#include "host/platform.hpp"

namespace tvrl::desktop {

// A path in the temporary folder, which the tests name but seldom touch, as UTF-8 in this
// platform's spelling.
inline std::string elsewhere(std::string_view name) {
    return api::utf8_of(std::filesystem::temp_directory_path() / api::path_from_utf8(name));
}

class FakePlatform final : public Platform {
  public:
    void open_dialog(const OpenDialogOptions& options, Completion done) override {
        opened.push_back(options);
        done(options.multiple ? Json::array({elsewhere("a.jpg"), elsewhere("b.png")})
                              : Json(elsewhere("a.jpg")));
    }
    void save_dialog(const SaveDialogOptions& options, Completion done) override {
        saved.push_back(options);
        done(save_answer);
    }
    void message(const std::string& text, Completion done) override {
        messages.push_back(text);
        done(Json(nullptr));
    }
    Outcome open_url(const std::string& url) override {
        urls.push_back(url);
        if (!opener_failure.empty()) return api::failure(opener_failure);
        return api::Done{};
    }
    Outcome open_path(const std::string& path) override {
        paths.push_back(path);
        return api::Done{};
    }
    Outcome notify(const Notification& notification) override {
        notifications.push_back(notification);
        return api::Done{};
    }
    MainThreadPost main_thread_post() override {
        return [this](std::function<void()> task) {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
            posted_.notify_all();
        };
    }

    // Runs posted tasks on the calling (test, "main") thread until `count` have run.
    void drain(std::size_t count) {
        for (std::size_t done = 0; done < count; ++done) {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [this] { return !queue_.empty(); });
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
        }
    }

    // Runs posted tasks until `done` holds (a task may hand back several replies).
    template <class Done>
    void drain_until(Done done) {
        while (!done()) drain(1);
    }

    std::size_t queued() {
        const std::lock_guard lock(mutex_);
        return queue_.size();
    }

    std::vector<OpenDialogOptions> opened;
    std::vector<SaveDialogOptions> saved;
    std::vector<std::string> messages, urls, paths;
    std::vector<Notification> notifications;
    Json save_answer = nullptr;  // what the save dialog returns
    std::string opener_failure;  // when set, open_url fails with this text

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace tvrl::desktop
