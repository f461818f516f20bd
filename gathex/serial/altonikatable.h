#pragma once

// Altonika event codes to Contact ID event codes (RS-202BS receivers). The table is built once
// and only read afterwards, so any thread may look codes up.

// The Contact ID code of an Altonika code; -1 for code 0, codes above 255 and gaps of the table.
int AltonikaToContactId(int altonikaCode);
