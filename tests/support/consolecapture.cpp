// Console output for tests.

#include <gtest/gtest.h>

#include "consolecapture.h"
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

std::string RunConsole(const std::string &text)
{
	return CaptureConsole([&]() { AddCommandString(text.c_str(), 0); });
}

}
