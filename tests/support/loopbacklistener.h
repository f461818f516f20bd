#pragma once

// A listening TCP socket on 127.0.0.1 at a free port, for the peers the tests play. Returns the
// socket (close-on-exec) and sets *port; -1 on failure.
int ListenOnLoopback(int* port, int backlog = 8);
