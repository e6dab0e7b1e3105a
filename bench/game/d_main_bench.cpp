// Speed of start-up: from the settings file to the state the main loop starts in, with the engine
// archive the build made and a generated IWAD of about 3,000 lumps. The first pass is measured
// once (it also starts the timer and the video); each further iteration is a restart: the clean-up
// of the previous pass and a whole new pass.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>

#include "cmdlib.h"
#include "d_main.h"
#include "gamestat.h"
#include "i_system.h"
#include "i_timer.h"
#include "m_argv.h"

namespace
{

void Put32(std::string &s, uint32_t v)
{
	for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
}

// An IWAD of the first game's episodic release: its identifying lumps, a palette and filler.
std::string BuildIWad(int count)
{
	struct Lump { std::string name, data; };
	std::vector<Lump> lumps = { { "PLAYPAL", std::string(768 * 14, '\0') }, { "E1M1", "" }, { "TITLEPIC", "x" } };
	for (int i = 0; lumps.size() < size_t(count); ++i)
	{
		char name[9];
		snprintf(name, sizeof(name), "LMP%05d", i);
		lumps.push_back({ name, std::string(64 + i % 200, char(i)) });
	}
	std::string body, dir;
	uint32_t offset = 12;
	for (const Lump &l : lumps)
	{
		Put32(dir, offset);
		Put32(dir, uint32_t(l.data.size()));
		char name[8] = {};
		memcpy(name, l.name.c_str(), std::min<size_t>(8, l.name.size()));
		dir.append(name, 8);
		body += l.data;
		offset += uint32_t(l.data.size());
	}
	std::string out = "IWAD";
	Put32(out, uint32_t(lumps.size()));
	Put32(out, offset);
	return out + body + dir;
}

// Sends standard output to nowhere while it lives: start-up prints a page per pass.
struct Quiet
{
	Quiet()
	{
		fflush(stdout);
		saved = dup(1);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		close(null);
	}
	~Quiet()
	{
		fflush(stdout);
		dup2(saved, 1);
		close(saved);
	}
	int saved;
};

std::string folder;
bool started;

// Sets up the process as its entry does, once.
void Prepare()
{
	char temp[] = "/tmp/tarvel-bench-XXXXXX";
	folder = mkdtemp(temp);
	std::string iwad = folder + "/bench.wad";
	std::string data = BuildIWad(3000);
	FILE *f = fopen(iwad.c_str(), "wb");
	fwrite(data.data(), 1, data.size(), f);
	fclose(f);

	// The engine archive of the build, beside the bench folder.
	char exe[4096];
	ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	exe[len > 0 ? len : 0] = 0;
	std::string builddir = exe;
	builddir = builddir.substr(0, builddir.rfind('/'));
	builddir = builddir.substr(0, builddir.rfind('/') + 1);
	progdir = builddir.c_str();

	setenv("HOME", folder.c_str(), 1);
	setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
	setenv("CI", "1", 1);
	std::string config = folder + "/bench.ini";
	const char *argv[] = { "tarvel", "-iwad", iwad.c_str(), "-config", config.c_str() };
	Args = new DArgs(5, const_cast<char **>(argv));
}

}

static void BM_FirstStartupPass(benchmark::State &state)
{
	for (auto _ : state)
	{
		if (started)
		{
			state.SkipWithError("the first pass runs once per process");
			break;
		}
		Prepare();
		Quiet quiet;
		D_TolmStart();
		D_StartupPass();
		started = true;
	}
}
BENCHMARK(BM_FirstStartupPass)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_RestartPass(benchmark::State &state)
{
	if (!started)
	{
		state.SkipWithError("needs the first pass");
		return;
	}
	for (auto _ : state)
	{
		Quiet quiet;
		D_RestartCleanup();
		D_StartupPass();
	}
}
BENCHMARK(BM_RestartPass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
