// Ctrl+C, Ctrl+Break, the console window closed, logging off or shutting
// down, while a video is being written: the run ends within a second, says
// "interrupted; VIDEO is not written", leaves no part file, and the programs
// it started (the encoder) end with it.
//
// The console runs the handler on a thread of its own. It raises the flag
// and the event that every write and wait of the video path looks at, ends
// the child programs at once, and gives the run a moment to end itself (it
// removes its part file and says why). A run that has not ended by then is
// ended by the handler: the part files removed, the message written, status
// 130.
#pragma once

#include <string>

namespace preview {

inline constexpr int interrupted_status = 130;

// The handler, installed while something is registered below; idempotent.
void watch_interrupts();
// True once the console asked the run to stop.
bool interrupted();
// An event handle (HANDLE) set when interrupted: a wait of the video path
// waits on it too, so none outlasts Ctrl+C.
void* interrupt_event();

// Starts `process` (created suspended) in the run's job, which ends every
// program in it when this one ends, however it ends, and resumes `thread`.
// False if the job could not take it (it runs all the same).
bool run_in_job(void* process, void* thread);

// A part file (platform path) to remove if the run is interrupted, and the
// video it becomes, as typed, for the message. Forgotten once it is renamed
// into place or removed.
void remove_if_interrupted(const std::wstring& part, const std::string& video);
void forget_part(const std::wstring& part);

std::string interrupted_message(const std::string& video);

// Ends the program with `status` once its output is out (the C streams
// flushed), at once, as TerminateProcess does: not through the C runtime's
// exit, which tears the runtime and the DLLs down while other threads may
// still run (the module host's watchdog wakes every 100 ms). Under Wine on a
// loaded machine such a thread, ended late, could crash the exit after the
// program's last line (status 139) or print a "wine client error" line.
[[noreturn]] void end_process(int status);

}  // namespace preview
