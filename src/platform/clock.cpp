#include "platform/clock.h"

#include <ctime>

std::string LocalDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return "unknown";
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return n > 0 ? std::string(text, n) : std::string("unknown");
}
