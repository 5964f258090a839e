#include "ui/preview_runner.h"

#include <QMetaObject>

#include "engine/operation_context.h"
#include "platform/secrets.h"

namespace tvx::ui {

PreviewRunner::PreviewRunner() : receiver_(std::make_unique<QObject>()) {}

PreviewRunner::~PreviewRunner() {
  if (worker_.joinable()) worker_.join();
  receiver_.reset();  // drops an outcome still queued for it
}

void PreviewRunner::Start(std::string path, std::string password, Done done) {
  if (worker_.joinable()) worker_.join();
  running_ = true;
  QObject* receiver = receiver_.get();
  worker_ = std::thread([this, receiver, path = std::move(path), password = std::move(password),
                         done = std::move(done)]() mutable {
    std::vector<ListedEntry> entries;
    const Result result = ListContainer(OperationContext(), path, password, &entries);
    platform::WipeString(password);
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
