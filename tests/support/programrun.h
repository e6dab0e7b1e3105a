// Runs of the real tarvel executable for the end-to-end tests: headless (SDL's dummy drivers),
// in a fresh temporary home folder, with a time limit so that a hang fails the test. Include only
// from tests that are given TARVEL_PROGRAM and TARVEL_TEST_GAME.
#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tempfile.h"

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
		char buffer[4096];
		for (size_t f = 0; f < fds.size(); ++f)
		{
			if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
			Running &run = runs[which[f].first];
			int &fd = which[f].second == 0 ? run.out : run.err;
			ssize_t n = read(fd, buffer, sizeof(buffer));
			if (n > 0) (which[f].second == 0 ? run.result.out : run.result.err).append(buffer, size_t(n));
			else if (n == 0 || (errno != EAGAIN && errno != EINTR))
			{
				close(fd);
				fd = -1;
			}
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

const std::string Game = TARVEL_TEST_GAME;
// A small window keeps the golden pictures small.
const std::vector<std::string> Small = { "-width", "320", "-height", "240" };

inline std::vector<std::string> Args(std::vector<std::string> first, const std::vector<std::string> &more = {})
{
	first.insert(first.begin(), { "-iwad", Game });
	first.insert(first.end(), Small.begin(), Small.end());
	first.insert(first.end(), more.begin(), more.end());
	return first;
}

}

#endif
