// Running the program itself in the end-to-end tests: the real tarvel executable on the test game,
// headless (SDL's dummy drivers), in a fresh temporary home folder, with a time limit on every run
// so that a hang fails the test; and the checks the tests share (problem lines, golden pictures).
// The including test defines TARVEL_PROGRAM, TARVEL_TEST_GAME, TARVEL_TEST_DATA and TARVEL_KEYSCRIPT
// (tests/CMakeLists.txt does for every test under e2e/).
//
// TARVEL_UPDATE_GOLDEN=1 rewrites the golden pictures under tests/data/e2e/ from this build.
#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/pngfile.h"
#include "support/tempfile.h"

namespace testsupport
{


struct RunResult
{
	int status = -1;			// the exit status; -1 when the program did not exit by itself
	bool timedOut = false;
	std::string out, err;
	std::string all() const { return out + err; }
};

// A run of the program under way: its process and the read ends of its output pipes.
struct Running
{
	pid_t pid = -1;
	int out = -1, err = -1;
	RunResult result;
};

// Variables of the program's environment set over the defaults below (name, value).
typedef std::vector<std::pair<std::string, std::string>> Environment;

// Starts the program with the arguments, in home (also its working folder and every XDG folder's
// parent).
inline Running StartProgram(const std::vector<std::string> &args, const TempDir &home, const Environment &env = {})
{
	int outpipe[2], errpipe[2];
	Running run;
	if (pipe(outpipe) != 0 || pipe(errpipe) != 0)
	{
		ADD_FAILURE() << "pipe: " << strerror(errno);
		return run;
	}
	pid_t pid = fork();
	if (pid == 0)
	{
		dup2(outpipe[1], 1);
		dup2(errpipe[1], 2);
		close(outpipe[0]);
		close(outpipe[1]);
		close(errpipe[0]);
		close(errpipe[1]);
		if (chdir(home.Path().c_str()) != 0) _exit(97);
		setenv("HOME", home.Path().c_str(), 1);
		setenv("XDG_CONFIG_HOME", home.Join(".config").c_str(), 1);
		setenv("XDG_DATA_HOME", home.Join(".local/share").c_str(), 1);
		setenv("XDG_CACHE_HOME", home.Join(".cache").c_str(), 1);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		unsetenv("TOLMWADDIR");
		unsetenv("DISPLAY");
		for (const auto &var : env) setenv(var.first.c_str(), var.second.c_str(), 1);
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(TARVEL_PROGRAM));
		for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
		argv.push_back(nullptr);
		execv(TARVEL_PROGRAM, argv.data());
		_exit(98);
	}
	close(outpipe[1]);
	close(errpipe[1]);
	fcntl(outpipe[0], F_SETFL, O_NONBLOCK);
	fcntl(errpipe[0], F_SETFL, O_NONBLOCK);
	run.pid = pid;
	run.out = outpipe[0];
	run.err = errpipe[0];
	return run;
}

// Reads what waits in one output pipe of the run (0 out, 1 err) into its result; closes the pipe
// at its end.
inline void ReadSome(Running &run, int stream)
{
	int &fd = stream == 0 ? run.out : run.err;
	char buffer[4096];
	ssize_t n = read(fd, buffer, sizeof(buffer));
	if (n > 0) (stream == 0 ? run.result.out : run.result.err).append(buffer, size_t(n));
	else if (n == 0 || (errno != EAGAIN && errno != EINTR))
	{
		close(fd);
		fd = -1;
	}
}

// Reads the run's output as it comes until it holds text (true), the run ends or limit seconds
// pass (false).
inline bool AwaitOutput(Running &run, const std::string &text, int limit)
{
	time_t deadline = time(nullptr) + limit;
	while (run.result.all().find(text) == std::string::npos)
	{
		if (time(nullptr) >= deadline || (run.out < 0 && run.err < 0)) return false;
		pollfd fds[2] = { { run.out, POLLIN, 0 }, { run.err, POLLIN, 0 } };
		if (poll(fds, 2, 100) < 0 && errno != EINTR) return false;
		for (int f = 0; f < 2; ++f)
		{
			if (fds[f].fd >= 0 && (fds[f].revents & (POLLIN | POLLHUP | POLLERR))) ReadSome(run, f);
		}
	}
	return true;
}

// Collects the output of the runs until each has closed its pipes, and their exit statuses; a
// run still going after limit seconds is killed and counts as timed out.
inline std::vector<RunResult> FinishPrograms(std::vector<Running> &runs, int limit = 60)
{
	time_t deadline = time(nullptr) + limit;
	for (;;)
	{
		std::vector<pollfd> fds;
		std::vector<std::pair<size_t, int>> which;		// run and stream (0 out, 1 err) of each entry
		for (size_t i = 0; i < runs.size(); ++i)
		{
			if (runs[i].out >= 0)
			{
				fds.push_back({ runs[i].out, POLLIN, 0 });
				which.push_back({ i, 0 });
			}
			if (runs[i].err >= 0)
			{
				fds.push_back({ runs[i].err, POLLIN, 0 });
				which.push_back({ i, 1 });
			}
		}
		if (fds.empty()) break;
		if (time(nullptr) >= deadline)
		{
			for (Running &run : runs)
			{
				if (run.out >= 0 || run.err >= 0)
				{
					run.result.timedOut = true;
					kill(run.pid, SIGKILL);
				}
			}
			break;
		}
		if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
		for (size_t f = 0; f < fds.size(); ++f)
		{
			if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
			ReadSome(runs[which[f].first], which[f].second);
		}
	}
	std::vector<RunResult> results;
	for (Running &run : runs)
	{
		if (run.out >= 0) close(run.out);
		if (run.err >= 0) close(run.err);
		if (run.pid > 0)
		{
			int wstatus = 0;
			waitpid(run.pid, &wstatus, 0);
			if (!run.result.timedOut && WIFEXITED(wstatus))
			{
				run.result.status = WEXITSTATUS(wstatus);
			}
		}
		results.push_back(run.result);
	}
	return results;
}

// Runs the program with the arguments, in home, for at most limit seconds.
inline RunResult RunProgram(const std::vector<std::string> &args, const TempDir &home, int limit = 60, const Environment &env = {})
{
	std::vector<Running> runs = { StartProgram(args, home, env) };
	return FinishPrograms(runs, limit)[0];
}

// Every file under the folder, by path relative to it, sorted.
inline std::vector<std::string> FilesUnder(const std::string &folder)
{
	std::vector<std::string> files;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
	{
		if (!entry.is_directory())
		{
			files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
		}
	}
	std::sort(files.begin(), files.end());
	return files;
}

// The lines of the output that report something gone wrong.
inline std::vector<std::string> ProblemLines(const std::string &text)
{
	std::vector<std::string> found;
	size_t pos = 0;
	while (pos < text.size())
	{
		size_t end = text.find('\n', pos);
		if (end == std::string::npos) end = text.size();
		std::string line = text.substr(pos, end - pos);
		std::string lower = line;
		std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(tolower(c)); });
		for (const char *word : { "error", "unknown type", "unknown command", "fatal", "could not", "can't" })
		{
			if (lower.find(word) != std::string::npos)
			{
				found.push_back(line);
				break;
			}
		}
		pos = end + 1;
	}
	return found;
}

// The checks of an ordinary run: it ended by itself within its limit, with status 0, and (unless
// problems are expected) printed no problem line. A failure carries all the run printed.
inline ::testing::AssertionResult RanCleanly(const RunResult &r, bool problemsExpected = false)
{
	if (r.timedOut)
	{
		return ::testing::AssertionFailure() << "the program did not end within its limit\n" << r.all();
	}
	if (r.status != 0)
	{
		return ::testing::AssertionFailure() << "the program ended with status " << r.status << "\n" << r.all();
	}
	std::vector<std::string> problems = problemsExpected ? std::vector<std::string>() : ProblemLines(r.all());
	if (!problems.empty())
	{
		return ::testing::AssertionFailure() << "problem lines: " << ::testing::PrintToString(problems) << "\n" << r.all();
	}
	return ::testing::AssertionSuccess();
}

// The editor numbers of the tolmednums blocks of one of the engine's MAPINFO number files
// (resources/mapinfo/...), in file order.
inline std::vector<int> EditorNumbersIn(const std::string &file)
{
	std::vector<int> numbers;
	std::ifstream in(std::string(TARVEL_TEST_DATA) + "/../../resources/mapinfo/" + file);
	EXPECT_TRUE(in.good()) << file;
	std::string line;
	std::smatch m;
	std::regex entry("^\\s*([0-9]+)\\s*=\\s*\"[A-Za-z0-9_]+\"");
	bool inNumbers = false;
	while (std::getline(in, line))
	{
		if (line.find("tolmednums") != std::string::npos) inNumbers = true;
		else if (inNumbers && line.find('}') != std::string::npos) inNumbers = false;
		else if (inNumbers && std::regex_search(line, m, entry)) numbers.push_back(std::stoi(m[1]));
	}
	return numbers;
}

// The position of the first line equal to text, or npos.
inline size_t LineAt(const std::string &output, const std::string &text)
{
	size_t pos = 0;
	while (pos <= output.size())
	{
		size_t end = output.find('\n', pos);
		if (end == std::string::npos) end = output.size();
		if (output.compare(pos, end - pos, text) == 0) return pos;
		pos = end + 1;
	}
	return std::string::npos;
}

// How often text occurs in the output.
inline size_t Occurrences(const std::string &output, const std::string &text)
{
	size_t count = 0;
	for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++count;
	return count;
}

inline const std::string Game = TARVEL_TEST_GAME;
// A small window keeps the golden pictures small.
inline const std::vector<std::string> Small = { "-width", "320", "-height", "240" };

inline std::vector<std::string> Args(std::vector<std::string> first, const std::vector<std::string> &more = {})
{
	first.insert(first.begin(), { "-iwad", Game });
	first.insert(first.end(), Small.begin(), Small.end());
	first.insert(first.end(), more.begin(), more.end());
	return first;
}

// Compares a screenshot with its golden picture, index for index, or rewrites the golden on request.
inline void ExpectGolden(const std::string &shot, const std::string &name)
{
	std::string golden = std::string(TARVEL_TEST_DATA) + "/e2e/" + name;
	const char *update = getenv("TARVEL_UPDATE_GOLDEN");
	if (update != nullptr && *update != 0 && *update != '0')
	{
		std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
		std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
		printf("Rewrote %s\n", golden.c_str());
		return;
	}
	PalettedPNG got = ReadPalettedPNG(shot);
	PalettedPNG want = ReadPalettedPNG(golden);
	ASSERT_TRUE(got.ok) << shot;
	ASSERT_TRUE(want.ok) << golden << " is missing: run with TARVEL_UPDATE_GOLDEN=1 to write it";
	ASSERT_EQ(got.width, want.width);
	ASSERT_EQ(got.height, want.height);
	EXPECT_EQ(got.palette, want.palette);
	size_t differ = 0, first = 0;
	for (size_t i = 0; i < got.pixels.size() && i < want.pixels.size(); ++i)
	{
		if (got.pixels[i] != want.pixels[i] && differ++ == 0) first = i;
	}
	EXPECT_EQ(differ, 0u) << differ << " pixels differ from " << golden << ", the first at (" << first % size_t(got.width)
		<< ", " << first / size_t(got.width) << "); TARVEL_UPDATE_GOLDEN=1 rewrites it";
}

// The program's keyboard is scripted (tests/fakes/keyscript.cpp): the environment that preloads
// it with the keys to press.
inline Environment Keys(const std::string &script)
{
	std::string asan = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
	// The preloaded keyboard comes before the sanitizer's runtime in the library list.
	asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
	return { { "LD_PRELOAD", TARVEL_KEYSCRIPT }, { "TARVEL_KEYS", script }, { "ASAN_OPTIONS", asan } };
}

}

#endif
