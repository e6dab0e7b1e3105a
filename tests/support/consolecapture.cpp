// Console output for tests.

#include <gtest/gtest.h>

#include "consolecapture.h"
#include "c_console.h"
#include "c_consolebuffer.h"
#include "c_dispatch.h"

namespace testsupport
{

std::string StripColorEscapes(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i)
	{
		if (text[i] != '\034')
		{
			out += text[i];
			continue;
		}
		if (i + 1 < text.size() && text[i + 1] == '[')
		{
			size_t close = text.find(']', i + 2);
			i = close == std::string::npos ? text.size() : close;
		}
		else
		{
			i++;
		}
	}
	return out;
}

std::string CaptureConsole(const std::function<void()> &f)
{
	testing::internal::CaptureStdout();
	f();
	return StripColorEscapes(testing::internal::GetCapturedStdout());
}

std::string CaptureConsoleWithColors(const std::function<void()> &f)
{
	// Put back even when f throws, so one failed test does not leave its buffer in place.
	struct BufferSwap
	{
		FConsoleBuffer *saved = conbuffer;
		FConsoleBuffer *own = new FConsoleBuffer;
		BufferSwap() { conbuffer = own; }
		~BufferSwap()
		{
			// Whatever buffer is in place was made during f: its own, or one made after the
			// console was shut down inside f (which freed its own).
			if (conbuffer != saved) delete conbuffer;
			conbuffer = saved;
		}
	} swap;

	f();
	if (conbuffer != swap.own)
	{
		ADD_FAILURE() << "the console buffer was replaced while capturing";
		return std::string();
	}

	// Each stored line is one text, or texts appended to one another, without its last line end
	// and after two bytes of level colour. Every line but the newest ended in a line feed.
	std::string printed;
	unsigned count = swap.own->GetStoredLineCount();
	for (unsigned i = 0; i < count; ++i)
	{
		const FString &line = swap.own->GetStoredLine(i);
		printed.append(line.GetChars() + 2, line.Len() - 2);
		if (i + 1 < count)
		{
			printed += '\n';
		}
		else switch (swap.own->GetAddType())
		{
		case FConsoleBuffer::NEWLINE: printed += '\n'; break;
		case FConsoleBuffer::REPLACELINE: printed += '\r'; break;
		case FConsoleBuffer::APPENDLINE: break;
		}
	}
	return printed;
}

std::string RunConsole(const std::string &text)
{
	return CaptureConsole([&]() { AddCommandString(text.c_str(), 0); });
}

}
