#pragma once

// Makes reading the local time cheap for a busy server. With TZ unset, the C library looks at
// /etc/localtime again (a stat under a process-wide lock) each time Qt asks for the local time,
// which thousands of connection threads do for every message they log or store. Naming the same
// file in TZ lets the library keep what it has read. A TZ already set is left alone; the price is
// that a change of the machine's zone is seen after a restart.
void PinLocalTimeZone();
