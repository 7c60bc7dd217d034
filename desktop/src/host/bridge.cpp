/*
 * Takes a call from the page to its operation and brings the reply back. receive checks the
 * message and wraps the page's post function as a completion; invoke checks the grant, decodes the
 * arguments and runs the action on the spot or on a worker. A worker's reply travels by call id
 * through a mutex-guarded list, which a task posted to the main thread empties, matching each id
 * with its stored completion.
 */
#include "host/bridge.hpp"

#include <exception>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tvrl::desktop {

namespace {

constexpr std::string_view kForeignSender = "вызов отклонён: страница не принадлежит приложению";

// Guarantees one reply per call even when an action throws after or instead of completing.
Completion once(Completion reply) {
    // Shared, so that all copies of the returned completion see one flag; exchange lets a single
    // caller through even if two threads finish together.
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [reply = std::move(reply), done](Reply r) {
        if (!done->exchange(true)) reply(std::move(r));
    };
}

std::string failure_text(const std::exception& e) {
    return std::string("внутренняя ошибка: ") + e.what();
}

}  // namespace

std::string make_bridge_token() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    // Four 32-bit words of eight hex digits each give 32 characters. Digits are taken from the low
    // end, so a word ending in 1a starts with "a1".
    for (int i = 0; i < 4; ++i) {
        auto word = device();
        for (int j = 0; j < 8; ++j, word >>= 4) token += kHex[word & 0xF];
    }
    return token;
}

Bridge::Bridge(std::vector<Operation> operations, AppOrigins origins, std::string token,
               MainThreadPost post)
    : origins_(std::move(origins)), token_(std::move(token)), post_(std::move(post)) {
    for (auto& operation : operations) {
        // A copy, since the operation itself is moved into the map under this name.
        auto name = operation.name;
        // Two entries of one name would leave it to the table's order which one the page gets.
        if (operations_.count(name) != 0) {
            throw std::invalid_argument("операция «" + name + "» объявлена дважды");
        }
        operations_.emplace(std::move(name), std::move(operation));
    }
}

void Bridge::receive(std::string_view page_url, std::string_view message, PostFrame post) {
    // Read on the main thread: its cost must stay small whatever a script in the page posts. The
    // page-side bridge refuses a message over the cap before posting it.
    if (!origins_.contains(page_url) || message.size() > kMaxMessageBytes) return;
    const Json frame = api::parse_json(message);
    if (!frame.is_object()) return;
    const auto id = frame.find("id");
    // The id is settled before the token and the command, because the refusals below need it to
    // address their reply. Its length is capped since it is echoed in every answer.
    if (id == frame.end() || !id->is_string() || id->get_ref<const std::string&>().size() > 64) {
        return;
    }
    Completion reply = [post = std::move(post), call = id->get<std::string>()](const Reply& r) {
        post(to_frame(call, r));
    };
    if (!frame.contains("token") || frame["token"] != token_) {
        return reply(api::failure(std::string(kForeignSender)));
    }
    if (!frame.contains("command") || !frame["command"].is_string()) {
        return reply(api::failure("вызов без имени команды"));
    }
    // A call without args passes null, which Arguments reads as an empty object.
    const auto args = frame.contains("args") ? frame["args"] : Json(nullptr);
    invoke(frame["command"].get<std::string>(), args, std::move(reply));
}

void Bridge::invoke(const std::string& name, const Json& args, Completion reply) {
    // Counted before any check, so every exit below must go through the wrapped reply, which takes
    // the call off the count again. The counter is shared because a completion may outlive the
    // bridge.
    waiting_->fetch_add(1);
    reply = [reply = std::move(reply), waiting = waiting_](Reply r) {
        waiting->fetch_sub(1);
        reply(std::move(r));
    };
    const auto operation = operations_.find(name);
    // An ungranted name and an unknown one get the same answer.
    if (!is_granted(name) || operation == operations_.end()) {
        return reply(api::failure("команда «" + name + "» недоступна"));
    }
    Action action;
    try {
        action = operation->second.decode(Arguments(name, args));
    } catch (const BadArguments& bad) {
        return reply(api::failure(bad.text));
    }
    if (operation->second.runs_on == RunsOn::Worker) {
        return run_on_worker(std::move(action), std::move(reply));
    }
    // An action that replies and then throws has its second answer dropped here.
    auto done = once(std::move(reply));
    try {
        action(done);
    } catch (const std::exception& e) {
        done(api::failure(failure_text(e)));
    }
}

void Bridge::finish(const std::shared_ptr<Finished>& finished,
                    const std::weak_ptr<Pending>& pending, const MainThreadPost& post,
                    std::uint64_t id, Reply reply) {
    {
        std::lock_guard lock(finished->mutex);
        // With three replies before the main thread wakes, the first posts the task and the others
        // see sizes 2 and 3 and return. The swap in the task empties the list, so the next reply
        // posts again.
        finished->replies.emplace_back(id, std::move(reply));
        // Any earlier reply still waiting means the main thread is already due to take this one.
        if (finished->replies.size() > 1) return;
    }
    // The weak reference lets replies that arrive after the bridge is gone fall away.
    post([finished, pending] {
        std::vector<std::pair<std::uint64_t, Reply>> replies;
        {
            std::lock_guard lock(finished->mutex);
            // Swapped out under the lock so that the completions run without it and workers can
            // keep adding replies.
            replies.swap(finished->replies);
        }
        const auto table = pending.lock();
        if (!table) return;
        for (auto& [call, answer] : replies) {
            const auto found = table->find(call);
            if (found == table->end()) continue;
            // Taken out of the table before it is called, so a completion that starts another call
            // does not disturb the entry in use.
            Completion caller = std::move(found->second);
            table->erase(found);
            caller(std::move(answer));
        }
    });
}

void Bridge::run_on_worker(Action action, Completion reply) {
    const std::uint64_t id = next_call_++;
    // Stored before the worker starts, so the id is in the table whenever its reply is taken.
    pending_->emplace(id, std::move(reply));
    auto done =
        once([finished = finished_, pending = std::weak_ptr<Pending>(pending_), post = post_,
              id](Reply r) { finish(finished, pending, post, id, std::move(r)); });
    in_flight_->fetch_add(1);
    try {
        // The task captures shared state and copies, not the bridge itself.
        workers_.run([action = std::move(action), done, in_flight = in_flight_]() {
            try {
                action(done);
            } catch (const std::exception& e) {
                done(api::failure(failure_text(e)));
            }
            in_flight->fetch_sub(1);
        });
    } catch (const std::system_error& e) {
        // The task never ran, so its own decrement will not happen. The failure takes the same
        // posted route as a worker's reply.
        in_flight_->fetch_sub(1);
        done(api::failure("не удалось запустить задачу: " + std::string(e.what())));
    }
}

}  // namespace tvrl::desktop
