// Console output for tests: runs console text or any code and gives back what it printed, either
// as plain text from standard output or with its colour escapes from the console buffer.
#ifndef TESTS_SUPPORT_CONSOLECAPTURE_H
#define TESTS_SUPPORT_CONSOLECAPTURE_H

#include <functional>
#include <string>

namespace testsupport
{

// The text without its colour escapes: the escape byte 0x1C and the letter or sign after it, or a
// colour name in brackets.
std::string StripColorEscapes(const std::string &text);

// What f printed to standard output, as plain text (the platform's print already drops the
// escapes; text written to standard output some other way is stripped here).
std::string CaptureConsole(const std::function<void()> &f);

// What f printed through the console, colour escapes included, for tests of message colours.
// A console buffer of its own stands in for the console's while f runs, so text that bypasses
// the console is not seen, and a text ending in '\r' is replaced by the next one as on the
// console. The colour the buffer puts before each line for its print level is not part of it.
std::string CaptureConsoleWithColors(const std::function<void()> &f);

// Runs console text as typed at the console (no key) and returns what it printed.
std::string RunConsole(const std::string &text);

}

#endif
