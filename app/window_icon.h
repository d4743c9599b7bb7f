// The program's icon as the window shows it: a 64 × 64 RGBA PNG, embedded at build time from
// assets/icon-64.png, the same picture the desktop's menu entry shows.
#pragma once

#include <cstdint>
#include <span>

namespace talvero {

extern const std::span<const std::uint8_t> windowIcon;

}  // namespace talvero
