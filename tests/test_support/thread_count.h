#pragma once
// How many threads this process runs, counted by the system, so a test can see what a server
// really holds rather than what it believes it holds.

#include <cstddef>

namespace tindrale::test_support {

std::size_t thread_count();

}  // namespace tindrale::test_support
