// The melody TUNE.EXE carries in TuneData, as its text lines: the one list of them, for the program
// (tune/tune_data.S lays them out as line records) and for the host model (model/tune/tune_data.cpp
// does the same in C++). TUNE_MELODY(LINE) expands LINE(number, "text") once a line, in order. The
// first item is the note count, then (frequency in Hz, duration in BIOS ticks) pairs.
#ifndef TUNE_MELODY_H
#define TUNE_MELODY_H

#define TUNE_MELODY(LINE)                                           \
  LINE(122, " 23")                                                  \
  LINE(123, " 262, 2, 294, 2, 330, 2, 262, 2, 294, 4, 349, 4")      \
  LINE(124, " 330, 2, 349, 2, 392, 2, 330, 2, 294, 4, 349, 4")      \
  LINE(125, " 330, 2, 349, 2, 392, 2, 330, 2")                      \
  LINE(126, " 349, 2, 392, 2, 440, 2, 494, 2")                      \
  LINE(127, " 523, 4, 494, 4, 523, 4")

#endif  // TUNE_MELODY_H
