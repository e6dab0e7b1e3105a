/*
 * Runs a small HTTP server on a thread of its own. Serve takes one connection at a time and calls
 * the handler on that same thread, so the next client waits until the handler returns. Every wait
 * polls for 20 ms and then looks at stop, the atomic flag by which the destructor ends the thread.
 */
#include "loopbackhttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace testsupport
{

LoopbackHttp::LoopbackHttp(Handler h) : handler(std::move(h))
{
	listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	// The address asks for port 0, so the system picks a free one and getsockname reads it back.
	if (listener < 0 || bind(listener, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(listener, 8) != 0 ||
		getsockname(listener, (sockaddr *)&addr, &len) != 0)
	{
		throw std::runtime_error("cannot listen on the loopback interface");
	}
	port = ntohs(addr.sin_port);
	thread = std::thread([this] { Serve(); });
}

LoopbackHttp::~LoopbackHttp()
{
	// The listener is closed only after the join, as Serve polls it until then. A handler that
	// ignores stop holds up the join.
	stop = true;
	thread.join();
	close(listener);
}

std::string LoopbackHttp::Url(const std::string &path) const
{
	return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LoopbackHttp::Serve()
{
	while (!stop)
	{
		pollfd pfd = { listener, POLLIN, 0 };
		if (poll(&pfd, 1, 20) <= 0)
		{
			continue;
		}
		int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
		if (fd < 0)
		{
			continue;
		}
		connections++;
		// The request's head, up to its empty line.
		std::string request;
		char c;
		// Read byte by byte so that nothing after the empty line is taken from the socket. A
		// client that closes early leaves a partial head, which the handler still gets.
		while (!stop && request.size() < 65536 && request.find("\r\n\r\n") == std::string::npos)
		{
			pollfd in = { fd, POLLIN, 0 };
			if (poll(&in, 1, 20) <= 0)
			{
				continue;
			}
			if (recv(fd, &c, 1, 0) != 1)
			{
				break;
			}
			request += c;
		}
		if (!stop)
		{
			handler(*this, fd, request);
		}
		close(fd);
	}
}

bool LoopbackHttp::Send(int fd, const std::string &text)
{
	size_t sent = 0;
	while (sent < text.size())
	{
		if (stop)
		{
			return false;
		}
		pollfd out = { fd, POLLOUT, 0 };
		if (poll(&out, 1, 20) <= 0)
		{
			continue;
		}
		// May take only part of the text, hence the loop. MSG_NOSIGNAL turns a vanished client
		// into an error return instead of SIGPIPE.
		ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
		if (n <= 0)
		{
			return false;
		}
		sent += size_t(n);
	}
	return true;
}

void LoopbackHttp::WaitForClose(int fd)
{
	while (!stop)
	{
		pollfd in = { fd, POLLIN, 0 };
		if (poll(&in, 1, 20) > 0)
		{
			char buf[256];
			if (recv(fd, buf, sizeof(buf), 0) <= 0)
			{
				return;
			}
		}
	}
}

}
