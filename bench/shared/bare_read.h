#pragma once

namespace kestrine::bench {

// The floor that a refresh is measured against: opens z80s.db in the working folder, prepares
// "select * from z80", steps every row reading its seven texts and closes; nothing is kept.
// Gives the number of rows read.
long BareRead();

}  // namespace kestrine::bench
