/*
 * Counts a toast down by measured clock time, so late or irregular ticks do not stretch it. show()
 * sets the time-out, and tick() subtracts what passed since lastTick_ and dismisses the toast at
 * 0. Hovering pauses this by moving lastTick_ forward without subtracting.
 */
#include "ui/shell/model/shell_toast_model.h"

#include <chrono>

namespace tavrel::ui::shell {

Clock steadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

int64_t toastTimeoutFor(ToastType type, std::optional<int64_t> duration) {
  if (duration) return *duration < 0 ? 0 : *duration;
  return type == ToastType::Error ? 6000 : 3000;
}

ToastHeading toastHeadingFor(ToastType type, int64_t timeout) {
  // An Info toast without a time-out is headed like a Loading one.
  if (type == ToastType::Loading || (type == ToastType::Info && timeout == 0))
    return ToastHeading::Processing;
  if (type == ToastType::Error) return ToastHeading::Error;
  if (type == ToastType::Success) return ToastHeading::Success;
  return ToastHeading::Information;
}

ToastCountdown::ToastCountdown(Clock clock) : clock_(std::move(clock)) {}

void ToastCountdown::show(ToastMessage message) {
  timeout_ = toastTimeoutFor(message.type, message.duration);
  remaining_ = timeout_;
  message_ = std::move(message);
  lastTick_ = clock_();
  copiedAt_.reset();
  // A new toast under a resting pointer still waits for the pointer to leave.
}

void ToastCountdown::dismiss() {
  message_.reset();
  copiedAt_.reset();
  timeout_ = remaining_ = 0;
}

void ToastCountdown::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  // Time spent before the pointer arrived still counts; time under it does not.
  if (hovered) tick();
  hovered_ = hovered;
  lastTick_ = clock_();
}

bool ToastCountdown::tick() {
  const int64_t now = clock_();
  const int64_t elapsed = now - lastTick_;
  // Moved on even when the countdown is paused or off, so skipped time is not charged later.
  lastTick_ = now;
  if (!message_ || timeout_ == 0 || hovered_) return false;
  remaining_ -= elapsed;
  if (remaining_ > 0) return false;
  dismiss();
  return true;
}

void ToastCountdown::markCopied() {
  copiedAt_ = clock_();
}

bool ToastCountdown::showsCopied() const {
  return copiedAt_ && clock_() - *copiedAt_ < kCopiedFeedbackMs;
}

}  // namespace tavrel::ui::shell
