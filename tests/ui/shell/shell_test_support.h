/*
 * Answers core commands from memory: the function from backend() forwards to handle(), which logs
 * the call, may park it, then asks a test's handler and last falls back to built-in answers.
 * Files, handlers, the call log and the hold flags share one mutex, because calls can arrive on a
 * worker while the test looks on from its own thread. A controlled pause runs holdNext(), the
 * triggering action, a wait for isHolding(), then release(). The returned function captures this
 * object, so the fake must outlive any client using it.
 */
#pragma once
// A scripted stand-in for the core, for shell tests that need control over
// what each command answers and when.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/command_surface.h"
#include "ui/shell/core_client.h"

namespace tavrel::ui::testing {

class FakeCore {
 public:
  using Json = nlohmann::ordered_json;

  // Files per project path, keyed by the relative path ("YAML/Items.yaml").
  void setFile(const std::string& project, const std::string& rel, std::string content) {
    std::lock_guard lock(m_);
    files_[project][rel] = std::move(content);
  }
  std::optional<std::string> file(const std::string& project, const std::string& rel) {
    std::lock_guard lock(m_);
    auto p = files_.find(project);
    if (p == files_.end()) return std::nullopt;
    auto f = p->second.find(rel);
    if (f == p->second.end()) return std::nullopt;
    return f->second;
  }
  // Replaces the answer of a command: return nullopt to fall back to the default.
  void setHandler(std::string command,
                  std::function<std::optional<core::CommandResult>(const Json&)> handler) {
    std::lock_guard lock(m_);
    handlers_[std::move(command)] = std::move(handler);
  }
  // Calls so far, as "command" or "command relativePath".
  std::vector<std::string> calls() {
    std::lock_guard lock(m_);
    return calls_;
  }
  int count(const std::string& call) {
    std::lock_guard lock(m_);
    // Matches the whole logged text: a converter call is logged as "run_converter pack", so
    // counting plain "run_converter" would miss it.
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
  }

  // Holds the next call of `command` on the worker until release().
  void holdNext(std::string command) {
    std::lock_guard lock(m_);
    // There is one slot for a held command; a second holdNext() replaces the first.
    hold_ = std::move(command);
    held_ = false;
    // Cleared here because an earlier release() would otherwise let the next held call straight
    // through.
    released_ = false;
  }
  bool isHolding() {
    std::lock_guard lock(m_);
    return held_;
  }
  void release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }

  CoreClient::Backend backend() {
    return [this](const std::string& name, const Json& args, const core::CallContext& ctx) {
      return handle(name, args, ctx);
    };
  }

  core::CommandResult handle(const std::string& name, const Json& args, const core::CallContext& ctx) {
    // The handler is copied out and run after the lock is gone. Handlers in the tests call
    // setFile(), which would deadlock on this non-recursive mutex.
    std::function<std::optional<core::CommandResult>(const Json&)> custom;
    {
      std::unique_lock lock(m_);
      std::string entry = name;
      // Gives log entries such as "write_project_file YAML/Items.yaml".
      if (args.contains("relativePath")) entry += " " + args["relativePath"].get<std::string>();
      if (args.contains("action")) entry += " " + args["action"].get<std::string>();
      calls_.push_back(entry);
      if (!hold_.empty() && hold_ == name) {
        // Emptied before the wait, so one call is parked and later calls of the same command pass.
        hold_.clear();
        held_ = true;
        // Waiting gives up m_, which lets the test call isHolding(), setHandler() and release()
        // meanwhile.
        cv_.wait(lock, [this] { return released_; });
        held_ = false;
      }
      // Looked up after the wait: a handler installed during the hold already answers the held
      // call.
      if (auto h = handlers_.find(name); h != handlers_.end()) custom = h->second;
    }
    if (custom)
      if (auto r = custom(args)) return *r;
    const std::string project = args.value("projectPath", std::string());
    if (name == "check_project_sync")
      return Json{{"has_yaml", true},
                  {"has_data", true},
                  {"rvdata_newer", false},
                  {"newest_data_file", nullptr},
                  {"newest_data_time", nullptr},
                  {"newest_yaml_time", nullptr},
                  {"engine_type", "vxace"}};
    if (name == "check_playtest_status")
      return Json{{"available", false}, {"runner_name", nullptr}, {"runner_type", nullptr}};
    if (name == "list_script_files") return Json::array();
    if (name == "list_yaml_files") {
      Json out = Json::array();
      std::lock_guard lock(m_);
      // An unknown project gets an empty list. Known ones list just their YAML files without the
      // five-character prefix: "YAML/Items.yaml" becomes "Items.yaml", while
      // "Scripts/0001_Main.rb" is left out.
      for (const auto& [rel, text] : files_[project])
        if (rel.rfind("YAML/", 0) == 0) out.push_back(rel.substr(5));
      return out;
    }
    if (name == "read_project_file") {
      // file() takes the lock itself, so it must not be held at this point.
      auto text = file(project, args["relativePath"].get<std::string>());
      if (!text)
        return fail("Failed to read " + project + "/" + args["relativePath"].get<std::string>() +
                    ": No such file or directory");
      return Json(*text);
    }
    if (name == "read_file_base64") return fail("Failed to read: No such file or directory");
    if (name == "write_project_file") {
      setFile(project, args["relativePath"].get<std::string>(), args["content"].get<std::string>());
      return Json(nullptr);
    }
    if (name == "run_converter") {
      if (ctx.progress) {
        ctx.progress(1, 2, "Actors.rvdata2");
        ctx.progress(2, 2, "Items.rvdata2");
      }
      // The core's own messages.
      return Json(args["action"] == "pack" ? "Successfully packed 2 files to Data/ (*.rvdata2)"
                                           : "Successfully unpacked 2 data files to YAML & Scripts");
    }
    if (name == "dismiss_project_sync" || name == "open_project_folder") return Json(nullptr);
    if (name == "get_default_project_path") return Json(nullptr);
    if (name == "run_playtest") return Json("Started mkxp-z");
    return fail("unknown command " + name);
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, std::map<std::string, std::string>> files_;
  std::map<std::string, std::function<std::optional<core::CommandResult>(const Json&)>> handlers_;
  std::vector<std::string> calls_;
  std::string hold_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace tavrel::ui::testing
