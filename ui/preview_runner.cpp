/*
 * Start joins any earlier worker, then opens and lists the container on a new thread. The outcome
 * is posted, queued, to `receiver_`, which lives on this thread. There it clears `running_` and
 * calls `done`. The destructor joins first and then deletes the receiver, so an outcome still
 * queued is never delivered.
 */
#include "ui/preview_runner.h"

#include <QMetaObject>

#include "engine/container.h"

namespace tvx::ui {

PreviewRunner::PreviewRunner() : receiver_(std::make_unique<QObject>()) {}

PreviewRunner::~PreviewRunner() {
  if (worker_.joinable()) worker_.join();
  receiver_.reset();  // drops an outcome still queued for it
}

void PreviewRunner::Start(const OperationContext& context, std::string path, Password password, Done done) {
  // Assigning to a joinable std::thread would terminate the program, so a finished earlier worker
  // is joined first.
  if (worker_.joinable()) worker_.join();
  running_ = true;
  QObject* receiver = receiver_.get();
  worker_ = std::thread([this, receiver, context, path = std::move(path), password = std::move(password),
                         done = std::move(done)]() mutable {
    std::vector<ListedEntry> entries;
    OpenOptions options;
    options.bufferSize = kListingBuffer;
    std::unique_ptr<Container> container;
    Result result = OpenContainer(context, path, password, &container, options);
    // Lists only after a successful open; otherwise `result` keeps the open's failure and
    // `entries` stays empty.
    if (result.ok()) result = container->List(&entries);
    // The container is closed on the worker, before the outcome leaves it.
    container.reset();
    password = Password();  // wiped now, not when the thread object goes
    QMetaObject::invokeMethod(
        receiver,
        [this, result, entries = std::move(entries), done = std::move(done)]() mutable {
          running_ = false;
          done(result, std::move(entries));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tvx::ui
