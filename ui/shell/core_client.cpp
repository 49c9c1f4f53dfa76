/*
 * Runs core commands on one worker thread and hands the results back through the client's event
 * loop. call() packs a command and its handlers into a Job; the worker takes jobs from the front,
 * runs the backend without holding the lock and posts a closure that picks the handler. The mutex
 * guards the queue and the stopping flag, while the opener is an atomic of its own.
 */
#include "ui/shell/core_client.h"

#include <QDebug>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace tavrel::ui {

namespace {

// hasReceiver tells a call made without a receiver from one whose receiver has died since: the
// QPointer is null in both cases.
struct Job {
  std::string command;
  Json args;
  QPointer<QObject> receiver;
  bool hasReceiver = false;
  CoreClient::ResultHandler onResult;
  CoreClient::ErrorHandler onError;
};

}  // namespace

struct CoreClient::Worker {
  Backend backend;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  bool stopping = false;
  std::atomic<core::DesktopOpener*> opener{nullptr};
  std::thread thread;
};

// std::function needs a copyable callable, so the surface sits behind a shared_ptr and copies of
// the backend share it.
CoreClient::CoreClient(QObject* parent)
    : CoreClient([surface = std::make_shared<const core::CommandSurface>(core::makeCommandSurface())](
                     const std::string& command, const Json& args,
                     const core::CallContext& ctx) { return surface->call(command, args, ctx); },
                 parent) {}

CoreClient::CoreClient(Backend backend, QObject* parent)
    : QObject(parent), worker_(std::make_unique<Worker>()) {
  // Stored before the thread starts, so the worker can read it without the lock.
  worker_->backend = std::move(backend);
  Worker* w = worker_.get();
  w->thread = std::thread([this, w] {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(w->mutex);
        // The predicate covers spurious wake-ups and jobs pushed before the wait began. Stopping
        // wins over queued work.
        w->wake.wait(lock, [w] { return w->stopping || !w->queue.empty(); });
        if (w->stopping) return;
        job = std::move(w->queue.front());
        w->queue.pop_front();
      }
      core::CallContext ctx;
      // Read once per job: a new opener reaches the next job, not the running one.
      ctx.opener = w->opener.load();
      ctx.progress = [this](size_t index, size_t total, std::string_view name) {
        // name is just a view, so its text is copied before the queued lambda outlives the
        // callback.
        const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        const int i = static_cast<int>(index), n = static_cast<int>(total);
        QMetaObject::invokeMethod(
            this, [this, i, n, text] { Q_EMIT progress(i, n, text); }, Qt::QueuedConnection);
      };
      core::CommandResult result = tavrel::fail("");
      // An exception that left the thread function would end the program, so it becomes a failed
      // result.
      try {
        result = w->backend(job.command, job.args, ctx);
      } catch (const std::exception& e) {
        result = tavrel::fail(std::string("Internal error in ") + job.command + ": " + e.what());
      } catch (...) {
        result = tavrel::fail("Internal error in " + job.command);
      }
      // Delivered on the UI thread; dropped when the client or the receiver is gone.
      QMetaObject::invokeMethod(
          this,
          [job = std::move(job), result = std::move(result)]() mutable {
            if (job.hasReceiver && job.receiver.isNull()) return;
            if (result.ok()) {
              if (job.onResult) job.onResult(result.value());
            } else if (job.onError) {
              job.onError(QString::fromStdString(result.error()));
            } else {
              qWarning().noquote() << "core command" << QString::fromStdString(job.command)
                                   << "failed:" << QString::fromStdString(result.error());
            }
          },
          Qt::QueuedConnection);
    }
  });
}

// Queued jobs are dropped without a handler call, but a running backend call is waited for, so
// destruction can block. The join comes before the QObject base is destroyed, because the worker
// still posts to it.
CoreClient::~CoreClient() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
    worker_->queue.clear();
  }
  worker_->wake.notify_all();
  if (worker_->thread.joinable()) worker_->thread.join();
}

void CoreClient::setDesktopOpener(core::DesktopOpener* opener) {
  worker_->opener.store(opener);
}

void CoreClient::call(const QString& command, Json args, QObject* receiver, ResultHandler onResult,
                      ErrorHandler onError) {
  Job job;
  job.command = command.toStdString();
  job.args = std::move(args);
  job.receiver = receiver;
  job.hasReceiver = receiver != nullptr;
  job.onResult = std::move(onResult);
  job.onError = std::move(onError);
  {
    std::lock_guard lock(worker_->mutex);
    worker_->queue.push_back(std::move(job));
  }
  worker_->wake.notify_one();
}

}  // namespace tavrel::ui
