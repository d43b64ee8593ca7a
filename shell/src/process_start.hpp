// What the system needs settled in the process before it makes any window, done first thing.
#pragma once

namespace veskaro::shell::detail {

// Windows: the process is made DPI-aware, so every window (the single-instance guard's too) is
// sized in real pixels. Nothing elsewhere.
void prepare_process() noexcept;

}  // namespace veskaro::shell::detail
