// Runs a container's listing off the window's thread, since a sealed container's key derivation
// takes a second or more, and hands the outcome back on the window's thread. One listing at a
// time; user-interface thread only (the listing itself runs on its own thread).
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/listed_entry.h"
#include "engine/operation_context.h"
#include "engine/password.h"
#include "engine/result.h"

namespace tvx::ui {

class PreviewRunner {
 public:
  using Done = std::function<void(const Result& result, std::vector<ListedEntry> entries)>;

  PreviewRunner();
  // Waits for a listing still running; its outcome is dropped.
  ~PreviewRunner();
  PreviewRunner(const PreviewRunner&) = delete;
  PreviewRunner& operator=(const PreviewRunner&) = delete;

  // Opens the container at `path` with `password` on `context` (which must outlive the listing)
  // and lists it, and later calls `done` on this thread, from the event loop. The caller starts
  // one only when none runs.
  void Start(const OperationContext& context, std::string path, Password password, Done done);
  bool IsRunning() const { return running_; }

 private:
  std::unique_ptr<QObject> receiver_;  // the outcome's way back; gone first, with what is on its way
  std::thread worker_;
  bool running_ = false;
};

}  // namespace tvx::ui
