// Reads arbitrary bytes as a settings (ini) file: sections, entries, long lines in pieces and the
// multi-line values between end tags. Every section is walked and the file written back. Writing
// normalizes some texts (white space at the ends of keys and values, a multi-line value's last
// line end), so the file is read and written once more: what the two written files read as
// must be the same.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "configfile.h"
#include "fuzz_support.h"

namespace
{

std::vector<std::string> Walk(FConfigFile &config)
{
	std::vector<std::string> items;
	if (!config.SetFirstSection()) return items;
	do
	{
		items.push_back(std::string("[") + config.GetCurrentSection() + "]");
		const char *key, *value;
		while (config.NextInSection(key, value))
		{
			items.push_back(std::string(key) + "=" + value);
			config.GetValueForKey(key);
		}
	} while (config.SetNextSection());
	return items;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	std::string path = fuzz::WriteScratchFile("settings.ini", data, size);
	std::vector<std::string> first, second;
	{
		FConfigFile config(path.c_str());
		Walk(config);
		config.WriteConfigFile();
	}
	{
		FConfigFile config(path.c_str());
		first = Walk(config);
		config.WriteConfigFile();
	}
	FConfigFile again(path.c_str());
	second = Walk(again);
	if (second != first)
	{
		for (auto &s : first) fprintf(stderr, "first:  %s\n", s.c_str());
		for (auto &s : second) fprintf(stderr, "second: %s\n", s.c_str());
		abort();
	}
	return 0;
}
