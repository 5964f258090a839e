/*
 * Tests how a worker thread reaches the dialog's object. EventNotificationTarget turns Post,
 * PostText and PostReport into JobNotifyEvents posted to a receiver. They are delivered only when
 * that receiver's thread handles its posted events, which these tests do by calling
 * sendPostedEvents. RunOnReceiverThread blocks the worker until the receiver's thread has run the
 * request. Detach makes later posts and requests do nothing and frees a worker that is already
 * waiting. JobRunner clears the global cancel request and runs a job on another thread.
 */
#include "jobs/job_notify_event.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/cancel_flag.h"
#include "jobs/job_runner.h"

namespace tvx::jobs {
namespace {

// One delivered event reduced to its code, value and text. The defaulted == lets a whole sequence
// of them be compared in one expectation.
struct Received {
  std::int32_t code;
  std::int64_t value;
  std::string text;
  bool operator==(const Received&) const = default;
};

class Receiver : public QObject {
 public:
  std::vector<Received> received;

 protected:
  bool event(QEvent* event) override {
    // Any other event type goes to QObject, so Qt's own events are handled as usual.
    if (event->type() != kJobNotifyEventType) return QObject::event(event);
    // The cast is sound only because the type was checked on the line above.
    auto* notify = static_cast<JobNotifyEvent*>(event);
    received.push_back({notify->code(), notify->value(), notify->text()});
    return true;
  }
};

TEST(EventNotificationTargetTest, DeliversInOrderOnTheReceiversThreadWithTextsByValue) {
  Receiver receiver;
  EventNotificationTarget target(&receiver);
  std::thread worker([&] {
    std::string name = "\xBC\xD3.txt";
    // All four posts are made from a thread other than the receiver's, and the check below shows
    // they keep their order.
    target.Post(JN_ENCRYPTING, 0);
    target.PostText(JN_WRITING, name);
    name.clear();  // the event keeps its own copy
    target.Post(JN_PROGRESS, 100);
    target.Post(JN_SUCCEEDED, 0);
  });
  worker.join();
  EXPECT_TRUE(receiver.received.empty());  // nothing is delivered before the loop runs
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.received, (std::vector<Received>{{JN_ENCRYPTING, 0, ""},
                                                      {JN_WRITING, 0, "\xBC\xD3.txt"},
                                                      {JN_PROGRESS, 100, ""},
                                                      {JN_SUCCEEDED, 0, ""}}));
  EXPECT_EQ(static_cast<int>(kJobNotifyEventType), 0x1558);
}

TEST(EventNotificationTargetTest, AReportTravelsInsideItsEvent) {
  OutputReport report;
  // The report holds one renamed entry and one path that was not created, so both lists can be
  // checked after the trip.
  report.renamed = {{Utf8Text("a.txt"), "/out/a (1).txt", NameChange::kMadeUnique}};
  report.notCreated = {"/out/\xBC\xD3"};
  struct ReportReceiver : QObject {
    std::vector<std::pair<std::int32_t, OutputReport>> got;
    bool event(QEvent* event) override {
      if (event->type() != kJobNotifyEventType) return QObject::event(event);
      auto* notify = static_cast<JobNotifyEvent*>(event);
      got.emplace_back(notify->code(), notify->report());
      return true;
    }
  } reports;
  EventNotificationTarget toReports(&reports);
  // PostReport is called from the worker thread, so the report has to cross threads inside the
  // event.
  std::thread worker([&] { toReports.PostReport(JN_RENAMED, report); });
  worker.join();
  report = {};  // the event keeps its own copy
  QCoreApplication::sendPostedEvents(&reports);
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_EQ(reports.got[0].first, JN_RENAMED);
  const OutputReport& got = reports.got[0].second;
  ASSERT_EQ(got.renamed.size(), 1u);
  EXPECT_EQ(got.renamed[0].storedName.utf8(), "a.txt");
  EXPECT_EQ(got.renamed[0].path, "/out/a (1).txt");
  EXPECT_EQ(got.notCreated, std::vector<std::string>{"/out/\xBC\xD3"});
}

TEST(EventNotificationTargetTest, DetachedTargetDropsNotificationsAndRequests) {
  Receiver receiver;
  EventNotificationTarget target(&receiver);
  target.Detach();
  target.Post(JN_SUCCEEDED, 0);
  bool ran = false;
  // A request on a detached target returns false and never runs its function.
  EXPECT_FALSE(target.RunOnReceiverThread([&] { ran = true; }));
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_TRUE(receiver.received.empty());
  EXPECT_FALSE(ran);
}

TEST(EventNotificationTargetTest, RequestRunsOnTheReceiversThreadAndTheWorkerWaitsForIt) {
  Receiver receiver;
  EventNotificationTarget target(&receiver);
  std::atomic<bool> returned{false};
  QThread* ranOn = nullptr;
  bool ranBeforeReturn = false;
  std::thread worker([&] {
    EXPECT_TRUE(target.RunOnReceiverThread([&] { ranOn = QThread::currentThread(); }));
    ranBeforeReturn = ranOn != nullptr;
    returned = true;
    // This ordinary post comes after the request, showing the target still works once the worker
    // is released.
    target.Post(JN_DECRYPTED, 0);
  });
  while (!returned) QCoreApplication::processEvents();
  worker.join();
  EXPECT_TRUE(ranBeforeReturn);
  EXPECT_EQ(ranOn, QThread::currentThread());
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.received, (std::vector<Received>{{JN_DECRYPTED, 0, ""}}));
}

TEST(EventNotificationTargetTest, DetachReleasesAWorkerThatWaitsForARequest) {
  Receiver receiver;
  EventNotificationTarget target(&receiver);
  std::atomic<int> result{-1};
  std::thread worker([&] { result = target.RunOnReceiverThread([] {}) ? 1 : 0; });
  // Whether or not the worker is already waiting, Detach releases it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  target.Detach();  // the request has not run: the receiver is going away
  worker.join();
  EXPECT_EQ(result.load(), 0);
  QCoreApplication::sendPostedEvents(&receiver);  // the stale request does nothing
}

TEST(JobRunnerTest, ClearsTheCancelRequestAndRunsTheJobOnAnotherThread) {
  Receiver receiver;
  // The flag is set beforehand, so a 0 seen inside the job proves that Start cleared it.
  g_cancelRequested = 1;
  // 9 means the job has not stored anything yet. It is neither 0 nor 1, so it cannot be taken for
  // a cancel value.
  std::atomic<unsigned char> seen{9};
  std::thread::id ranOn;
  {
    JobRunner runner(&receiver, platform::RealFileSystem());
    runner.Start([&](EventNotificationTarget& target, const JobContext&) {
      ranOn = std::this_thread::get_id();
      target.Post(JN_SUCCEEDED, 0);
      seen = g_cancelRequested.load();
    });
    while (seen == 9) std::this_thread::yield();
  }  // waits for the job's thread
  EXPECT_EQ(seen.load(), 0);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  QCoreApplication::sendPostedEvents(&receiver);
  EXPECT_EQ(receiver.received.size(), 1u);
}

}  // namespace
}  // namespace tvx::jobs
