#pragma once

namespace platform {

using ThreadProc = unsigned (*)(void* argument);

// Starts proc(argument) at once on a detached thread of its own: one left waiting by finished
// work, or a new one; false when no thread could be made.
bool StartDetachedThread(ThreadProc proc, void* argument);

}  // namespace platform
