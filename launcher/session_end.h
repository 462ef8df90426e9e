// The end of the user's session (log-off, shutdown) in the extracting parent.
// A GUI-subsystem program gets no console events for it; it learns of it only
// through WM_QUERYENDSESSION and WM_ENDSESSION, which the system sends to
// top-level windows (not to message-only ones).
#pragma once

// Starts a thread that keeps one hidden top-level window, never shown, and
// answers the end of the session with the clean-up of a console event,
// finished before the system may end the process. The window libraries are
// loaded on that thread at run time, so the loading child, which never
// calls this, does not load them. Where no window can be made (no display),
// the launch goes on without it.
// A console-subsystem launch that has loaded no window library gets the
// end of the session as console events and makes no window.
void start_session_end_watch();

// Waits, bounded, until the window thread has made its window or given up.
// Under Wine the first window of a session starts the desktop process; a
// parent that ends while that start is under way leaves the desktop process
// waiting for it, holding the standard handles it got from the parent's
// creation, and a caller that reads them through a pipe never sees their
// end. Called before the parent ends.
void await_session_end_watch();
