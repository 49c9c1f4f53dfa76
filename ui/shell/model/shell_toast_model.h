#pragma once
// Toast timing: one toast at a time, a time-out by type unless the message
// gives its own, counted down in 50 ms ticks that do not count while the
// pointer is over the toast. Time comes from an injectable clock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavrel::ui::shell {

enum class ToastType { Success, Error, Info, Loading };

// Milliseconds on a monotonic clock.
using Clock = std::function<int64_t()>;
Clock steadyClock();

constexpr int64_t kToastTickMs = 50;
constexpr int64_t kCopiedFeedbackMs = 2000;

// 0 means no time-out.
int64_t toastTimeoutFor(ToastType type, std::optional<int64_t> duration);

enum class ToastHeading { Processing, Error, Success, Information };
ToastHeading toastHeadingFor(ToastType type, int64_t timeout);

struct ToastMessage {
  std::string text;
  ToastType type = ToastType::Info;
  std::optional<int64_t> duration;  // overrides the type's time-out; 0 = none
};

class ToastCountdown {
 public:
  explicit ToastCountdown(Clock clock = steadyClock());

  // Replaces the current toast and starts its countdown.
  void show(ToastMessage message);
  void dismiss();
  bool visible() const { return message_.has_value(); }
  const ToastMessage* message() const { return message_ ? &*message_ : nullptr; }
  int64_t timeout() const { return timeout_; }
  int64_t remaining() const { return remaining_; }

  void setHovered(bool hovered);
  bool hovered() const { return hovered_; }

  // Called every tick: counts the time since the last tick unless hovered.
  // Returns true when the toast just timed out (it is then dismissed).
  bool tick();

  // "Copied!" feedback after Copy, for 2000 ms.
  void markCopied();
  bool showsCopied() const;

 private:
  Clock clock_;
  std::optional<ToastMessage> message_;
  int64_t timeout_ = 0;
  int64_t remaining_ = 0;
  int64_t lastTick_ = 0;
  bool hovered_ = false;
  std::optional<int64_t> copiedAt_;
};

}  // namespace tavrel::ui::shell
