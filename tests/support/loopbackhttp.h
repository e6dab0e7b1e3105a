// A small web server on the loopback interface for tests of the http music streams: it accepts
// one connection after another on a port of its own and hands each, with the request it read, to
// a handler that plays the server's part, well-behaved or hostile.
#ifndef TESTS_SUPPORT_LOOPBACKHTTP_H
#define TESTS_SUPPORT_LOOPBACKHTTP_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport
{

class LoopbackHttp
{
public:
	// The handler gets the connection and the request's head; it returns when it is done with
	// the connection, which is then closed.
	using Handler = std::function<void(LoopbackHttp &server, int fd, const std::string &request)>;

	explicit LoopbackHttp(Handler handler);
	~LoopbackHttp();
	LoopbackHttp(const LoopbackHttp &) = delete;
	LoopbackHttp &operator=(const LoopbackHttp &) = delete;

	int Port() const { return port; }
	// "http://127.0.0.1:port" followed by path.
	std::string Url(const std::string &path) const;
	int Connections() const { return connections; }
	bool Stopping() const { return stop; }

	// For handlers: sends all of text; false once the client has gone or the server stops.
	bool Send(int fd, const std::string &text);
	// Waits until the client closes the connection or the server stops.
	void WaitForClose(int fd);

private:
	void Serve();

	Handler handler;
	int listener = -1;
	int port = 0;
	std::atomic<bool> stop{ false };
	std::atomic<int> connections{ 0 };
	std::thread thread;
};

}

#endif
