// The symbolic stack walk and the module look-up of the crash report and of the call-stack
// log. Symbols and source lines come from the program's own debug information; nothing here
// allocates from the heap once InitStackWalk has run, so a signal handler may walk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Prepares the symbol reader for the running program. Call it at start-up, outside any signal
// handler; later calls return the first answer. False when the reader cannot be set up.
bool InitStackWalk();

// One frame of a walk.
struct StackFrame {
  // Instruction address: the faulting instruction in the interrupted frame, the return
  // address in the frames of its callers.
  uintptr_t address = 0;
  // The frame's canonical frame address (the stack pointer at the call into it).
  uintptr_t frame = 0;
  // The symbol that holds the address (null when none is known) and the address's offset
  // from the symbol's start.
  const char* symbol = nullptr;
  uintptr_t symbolOffset = 0;
  // Source file and line (file null when the debug information has none), and the first
  // address of the code of that line.
  const char* file = nullptr;
  int line = 0;
  uintptr_t lineAddress = 0;
  // Four words of the stack at the frame address (0 where the memory cannot be read).
  uintptr_t params[4] = {0, 0, 0, 0};
};

using StackFrameCallback = void (*)(const StackFrame& frame, void* user);

enum class StackWalkEnd {
  // The walk reached the outermost frame.
  Finished,
  // The unwinder stopped with an error (errorCode holds its reason code).
  Failed,
  // The walk stopped at maxFrames.
  Truncated,
};

struct StackWalkResult {
  StackWalkEnd end = StackWalkEnd::Finished;
  int errorCode = 0;
  int frames = 0;
};

// Walks the calling thread's stack, through a signal frame when called from a handler, and
// reports frames from the first one that holds `start` (the exact instruction, or the same
// function) outwards; when no frame holds it, every frame is reported. At most maxFrames
// frames are reported.
StackWalkResult WalkStack(uintptr_t start, StackFrameCallback callback, void* user, int maxFrames);

// The address of the instruction after the call of this function in its caller.
uintptr_t CurrentInstructionAddress();

// The file name and load address of the module (program or shared library) that holds an
// address. False when no loaded module holds it.
bool FindModule(uintptr_t address, const char*& fileName, uintptr_t& base);

// Copies memory of this process without faulting; returns the bytes copied (0 when the
// range cannot be read).
size_t ReadMemorySafely(uintptr_t address, void* buffer, size_t size);

} // namespace platform
