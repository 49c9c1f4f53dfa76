#pragma once
// The window's only way to the core: every command call is queued onto one
// core worker thread, served one at a time in arrival order, and its result
// delivered back on the UI thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/command_surface.h"

namespace tavrel::ui {

using Json = nlohmann::ordered_json;

class CoreClient : public QObject {
  Q_OBJECT
 public:
  // The result is the handler's to keep: it may move a large text out of it.
  using ResultHandler = std::function<void(Json& result)>;
  using ErrorHandler = std::function<void(const QString& error)>;

  // What serves the calls on the worker thread. The default is the core's full
  // command surface; tests hand in a scripted one.
  using Backend = std::function<core::CommandResult(const std::string& command, const Json& args,
                                                    const core::CallContext& context)>;

  explicit CoreClient(QObject* parent = nullptr);
  explicit CoreClient(Backend backend, QObject* parent = nullptr);
  ~CoreClient() override;

  // Desktop services lent to every call (open_project_folder). Not owned; must
  // outlive the client.
  void setDesktopOpener(core::DesktopOpener* opener);

  // Queues the call. Exactly one of the handlers runs later on the UI thread,
  // unless `receiver` is destroyed first (then neither runs).
  void call(const QString& command, Json args, QObject* receiver, ResultHandler onResult,
            ErrorHandler onError = {});

 Q_SIGNALS:
  // Conversion progress of the running call: file `index` of `total`, its name.
  void progress(int index, int total, const QString& name);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace tavrel::ui
