#pragma once

namespace platform {

using ThreadProc = unsigned (*)(void* argument);

// Starts proc(argument) on a new detached thread; false when no thread could be made.
bool StartDetachedThread(ThreadProc proc, void* argument);

}  // namespace platform
