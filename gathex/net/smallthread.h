#pragma once
#include <functional>

// Starts a detached thread with a small stack (thousands of terminal connections each have one).
// False when the system refused the thread.
bool StartSmallThread(std::function<void()> body, int stackKiB = 256);
