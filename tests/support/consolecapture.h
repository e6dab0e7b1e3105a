// Console output for tests: runs console text or any code and gives back what it printed to
// standard output, with the text-colour escapes taken out so that tests compare plain text.
#ifndef TESTS_SUPPORT_CONSOLECAPTURE_H
#define TESTS_SUPPORT_CONSOLECAPTURE_H

#include <functional>
#include <string>

namespace testsupport
{

// The text without its colour escapes: the escape byte 0x1C and the letter or sign after it, or a
// colour name in brackets.
std::string StripColorEscapes(const std::string &text);

// What f printed to standard output, colour escapes removed.
std::string CaptureConsole(const std::function<void()> &f);

// Runs console text as typed at the console (no key) and returns what it printed.
std::string RunConsole(const std::string &text);

}

#endif
