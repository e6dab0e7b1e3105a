// Music streams fetched over http. The fetch runs on a thread of its own so that neither the game
// nor the mixing thread ever waits on a server; the game thread asks how it is going whenever the
// song asks its stream, and decodes the body once it is all there.

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "i_httpstream.h"
#include "i_sound.h"
#include "c_cvars.h"
#include "files.h"
#include "printing.h"
#include "qstring.h"

// The largest song fetched from a server, in megabytes; the body is held in memory until it plays.
CUSTOM_CVAR(Int, snd_netstreamlimit, 64, CVF_ARCHIVE | CVF_GLOBAL)
{
	// Keeps the stored setting within 1 to 512, the same range that I_HttpLimits enforces when it
	// reads the value.
	if (self < 1)
	{
		self = 1;
	}
	else if (self > 512)
	{
		self = 512;
	}
}

FHttpLimits I_HttpLimits()
{
	FHttpLimits limits;
	// Clamps again here, so the byte count is in range whatever the setting holds. The shift by 20
	// turns megabytes into bytes: 64 gives 67108864. The other limits keep their defaults.
	int mb = std::min(std::max(int(snd_netstreamlimit), 1), 512);
	limits.MaxBody = size_t(mb) << 20;
	return limits;
}

// Every number a server or an address gives us comes through here: digits of the base only, and
// a value above max is refused rather than wrapped.
static bool ParseNumber(const std::string &text, int base, uint64_t max, uint64_t &value)
{
	// Empty text is no number, so a missing chunk size or length fails instead of reading as 0.
	if (text.empty())
	{
		return false;
	}
	value = 0;
	for (char c : text)
	{
		int digit;
		if (c >= '0' && c <= '9') digit = c - '0';
		else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
		else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
		else return false;
		// Tests before multiplying, so the sum cannot wrap. With max 65535 and value 6553, a digit
		// 5 passes because 65530 / 10 is 6553, while a digit 6 fails because 65529 / 10 is 6552.
		// This needs max to be at least as large as a digit.
		if (value > (max - uint64_t(digit)) / uint64_t(base))
		{
			return false;
		}
		value = value * uint64_t(base) + uint64_t(digit);
	}
	return true;
}

static std::string Trim(const std::string &text)
{
	// Moves both ends inward past spaces and tabs; text made only of blanks gives an empty string.
	size_t a = 0, b = text.size();
	while (a < b && (text[a] == ' ' || text[a] == '\t')) a++;
	while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) b--;
	return text.substr(a, b - a);
}

// ---------------------------------------------------------------------------------------------
// Addresses

bool I_ParseHttpUrl(const char *url, FHttpUrl &out, std::string &error)
{
	if (url == nullptr)
	{
		error = "no address";
		return false;
	}
	std::string text = url;
	size_t scheme = text.find("://");
	if (scheme == std::string::npos || strncasecmp(url, "http://", 7) != 0)
	{
		if (scheme != std::string::npos && strncasecmp(url, "https://", 8) == 0)
		{
			error = "https addresses cannot be streamed: this build has no TLS; use http";
		}
		else
		{
			error = "only http:// addresses can be streamed";
		}
		return false;
	}
	// The path is later copied unchanged into the request, where a space or line break would end
	// the request line early. Reading the bytes as unsigned makes those from 0x80 up fail the
	// upper test too.
	for (unsigned char c : text)
	{
		if (c <= ' ' || c >= 0x7f)
		{
			error = "the address holds spaces or characters that are not plain text";
			return false;
		}
	}
	std::string rest = text.substr(7);
	size_t split = rest.find_first_of("/?#");
	std::string authority = rest.substr(0, split);
	std::string path = split == std::string::npos ? std::string("/") : rest.substr(split);
	// A fragment has meaning only for the client and is not part of a request, so "/a?b#c" becomes
	// "/a?b".
	size_t hash = path.find('#');
	if (hash != std::string::npos)
	{
		path.erase(hash);
	}
	if (path.empty() || path[0] != '/')
	{
		path.insert(0, "/");
	}
	if (authority.find('@') != std::string::npos)
	{
		error = "addresses with a user name are not streamed";
		return false;
	}
	std::string host, port;
	// An IPv6 literal has colons of its own, so its brackets must be found before a colon can mean
	// a port. "[::1]:8080" gives host "::1" and port "8080".
	if (!authority.empty() && authority[0] == '[')
	{
		size_t close = authority.find(']');
		if (close == std::string::npos)
		{
			error = "bad address";
			return false;
		}
		host = authority.substr(1, close - 1);
		std::string after = authority.substr(close + 1);
		if (!after.empty())
		{
			if (after[0] != ':')
			{
				error = "bad address";
				return false;
			}
			port = after.substr(1);
		}
		for (char c : host)
		{
			if (!isxdigit((unsigned char)c) && c != ':' && c != '.')
			{
				error = "bad address";
				return false;
			}
		}
	}
	else
	{
		// Without brackets the first colon starts the port. A bare "::1" therefore ends up with an
		// empty host and is refused below.
		size_t colon = authority.find(':');
		host = authority.substr(0, colon);
		if (colon != std::string::npos)
		{
			port = authority.substr(colon + 1);
		}
		for (char c : host)
		{
			if (!isalnum((unsigned char)c) && c != '-' && c != '.' && c != '_')
			{
				error = "bad host name";
				return false;
			}
		}
	}
	// 253 characters is the longest a DNS name can be in text form.
	if (host.empty() || host.size() > 253)
	{
		error = "bad host name";
		return false;
	}
	uint64_t portnum = 80;
	if (!port.empty() && (!ParseNumber(port, 10, 65535, portnum) || portnum == 0))
	{
		error = "bad port number";
		return false;
	}
	// The result is written only after every check has passed, so a failed parse leaves the
	// caller's address as it was.
	out.Host = host;
	out.Port = int(portnum);
	out.Path = path;
	return true;
}

// ---------------------------------------------------------------------------------------------
// The answer

FHttpResponseReader::FHttpResponseReader(const FHttpLimits &limits) : Limits(limits)
{
}

// Puts the reader into its final failed state, which also ends the loop in Feed. The partial body
// is dropped, while the message stays for Exchange to pass on.
FHttpResponseReader::EState FHttpResponseReader::Fail(const char *why)
{
	Error = why;
	State = Failed;
	Body.clear();
	Body.shrink_to_fit();
	return State;
}

// Gathers one line that may be spread over several calls of Feed; the unfinished part waits in
// Line. Returns false only after a failure. Running out of bytes returns true with complete false,
// and the caller then waits for more data.
bool FHttpResponseReader::TakeLine(const uint8_t *&p, const uint8_t *end, std::string &line, bool &complete)
{
	complete = false;
	const uint8_t *nl = (const uint8_t *)memchr(p, '\n', size_t(end - p));
	size_t n = nl != nullptr ? size_t(nl - p) : size_t(end - p);
	// Counts what earlier calls left in Line as well, and does so before appending, so a server
	// that never ends its line cannot make the buffer grow past the limit.
	if (Line.size() + n > Limits.MaxLine)
	{
		Fail("the server sent a line that is too long");
		return false;
	}
	Line.append((const char *)p, n);
	p += n;
	if (nl == nullptr)
	{
		return true;
	}
	p++;
	// Lines may end in "\r\n" or in "\n" alone. The carriage return is removed only once the line
	// is whole, because the two characters may arrive in separate reads.
	if (!Line.empty() && Line.back() == '\r')
	{
		Line.pop_back();
	}
	line.swap(Line);
	Line.clear();
	complete = true;
	return true;
}

bool FHttpResponseReader::Append(const uint8_t *p, size_t n)
{
	// Body never exceeds MaxBody, so this subtraction cannot wrap, whereas adding n to the size
	// first could.
	if (n > Limits.MaxBody - Body.size())
	{
		Fail("the song is larger than the download limit (snd_netstreamlimit)");
		return false;
	}
	Body.insert(Body.end(), p, p + n);
	return true;
}

// Handles one complete line of the head: the status line first, then headers, then the empty line
// that decides how the body is read. False means that Fail was called.
bool FHttpResponseReader::HeadLine(const std::string &line)
{
	if (!SawStatus)
	{
		// "HTTP/1.x NNN reason"
		if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || !isdigit((unsigned char)line[7]) ||
			line[8] != ' ' || (line.size() > 12 && line[12] != ' '))
		{
			Fail("the server's answer is not HTTP");
			return false;
		}
		uint64_t status;
		// In "HTTP/1.1 200 OK" the three status digits stand at offsets 9 to 11. ParseNumber takes
		// no signs or blanks, and a code under 100 such as "099" is refused.
		if (!ParseNumber(line.substr(9, 3), 10, 999, status) || status < 100)
		{
			Fail("the server's answer is not HTTP");
			return false;
		}
		Status = int(status);
		SawStatus = true;
		return true;
	}
	if (line.empty())
	{
		if (Status < 200)
		{
			// An interim answer: the real one follows.
			if (++Interim > 4)
			{
				Fail("the server sends no final answer");
				return false;
			}
			// Forgets what the interim head said, so the next line is read as a new status line.
			// Headers is not reset, so its limit covers all the heads together.
			SawStatus = false;
			ContentLength = -1;
			Chunked = false;
			Location.clear();
			return true;
		}
		// The body of any other answer is of no use: Run needs just the status and, for a
		// redirect, the Location.
		if (Status != 200)
		{
			State = Done;
			return true;
		}
		if (Chunked)
		{
			// Chunked framing wins over a stated length, as HTTP requires. With the length back at
			// -1, Exchange also reports no percentage.
			ContentLength = -1;
			Part = ChunkSize;
		}
		else if (ContentLength > 0 && uint64_t(ContentLength) > Limits.MaxBody)
		{
			Fail("the song is larger than the download limit (snd_netstreamlimit)");
			return false;
		}
		State = Reading;
		// With a length of 0 no body byte will come to complete the answer in Feed, so it must be
		// completed here.
		if (!Chunked && ContentLength == 0)
		{
			State = Done;
		}
		else if (ContentLength > 0)
		{
			// Reserves at most 1 MB on the server's word. A stated 40 MB reserves 1 MB, and the
			// vector grows further only as bytes really arrive.
			Body.reserve(size_t(std::min<int64_t>(ContentLength, 1 << 20)));
		}
		return true;
	}
	if (++Headers > Limits.MaxHeaders)
	{
		Fail("the server sent too many headers");
		return false;
	}
	size_t colon = line.find(':');
	if (colon == std::string::npos || colon == 0)
	{
		Fail("the server sent a malformed header");
		return false;
	}
	std::string name = line.substr(0, colon);
	std::string value = Trim(line.substr(colon + 1));
	if (strcasecmp(name.c_str(), "Content-Length") == 0)
	{
		uint64_t length;
		// The bound of INT64_MAX lets the value fit the signed field, in which -1 stands for no
		// length.
		if (!ParseNumber(value, 10, INT64_MAX, length))
		{
			Fail("the server sent a bad Content-Length");
			return false;
		}
		// A repeated header with the same value is accepted. Differing values leave the end of the
		// body unclear, so the answer is refused.
		if (ContentLength >= 0 && uint64_t(ContentLength) != length)
		{
			Fail("the server sent two different lengths");
			return false;
		}
		ContentLength = int64_t(length);
	}
	else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0)
	{
		// Only a lone "chunked" is understood; a list such as "gzip, chunked" fails, since nothing
		// here could unpack it.
		if (strcasecmp(value.c_str(), "chunked") == 0)
		{
			Chunked = true;
		}
		else if (strcasecmp(value.c_str(), "identity") != 0)
		{
			Fail("the server sent a transfer encoding that is not supported");
			return false;
		}
	}
	else if (strcasecmp(name.c_str(), "Location") == 0)
	{
		Location = value;
	}
	return true;
}

bool FHttpResponseReader::BodyLine(const std::string &line)
{
	switch (Part)
	{
	case ChunkSize:
	{
		// Drops any chunk extension after a semicolon: "1a;name=x" leaves "1a", which is 26 bytes.
		std::string size = Trim(line.substr(0, line.find(';')));
		uint64_t length;
		if (!ParseNumber(size, 16, UINT64_MAX, length))
		{
			Fail("the server sent a bad chunk size");
			return false;
		}
		// Refuses an oversized chunk from its size line alone, before any of its data is stored.
		if (length > Limits.MaxBody - Body.size())
		{
			Fail("the song is larger than the download limit (snd_netstreamlimit)");
			return false;
		}
		ChunkLeft = length;
		// A chunk of size 0 marks the end of the data; trailer lines follow, up to an empty line.
		Part = length == 0 ? Trailer : ChunkData;
		return true;
	}
	case ChunkEnd:
		// The data of a chunk is followed by a line break of its own, which arrives here as an
		// empty line. Any text before it means that the stated size was wrong.
		if (!line.empty())
		{
			Fail("the server sent a chunk longer than its size");
			return false;
		}
		Part = ChunkSize;
		return true;
	case Trailer:
		if (line.empty())
		{
			State = Done;
		}
		else if (++Headers > Limits.MaxHeaders)
		{
			Fail("the server sent too many headers");
			return false;
		}
		return true;
	default:
		return true;
	}
}

// Takes the bytes in pieces of any size and keeps its place in State, Part, Line and ChunkLeft
// between calls. Head and chunk framing go through TakeLine by the line, body data through Append
// in blocks. Bytes after the end of the answer are ignored.
FHttpResponseReader::EState FHttpResponseReader::Feed(const uint8_t *data, size_t length)
{
	const uint8_t *p = data, *end = data + length;
	while (p < end && (State == Head || State == Reading))
	{
		if (State == Head || Part == ChunkSize || Part == ChunkEnd || Part == Trailer)
		{
			std::string line;
			bool complete;
			if (!TakeLine(p, end, line, complete))
			{
				break;
			}
			if (!complete)
			{
				break;
			}
			if (State == Head ? !HeadLine(line) : !BodyLine(line))
			{
				break;
			}
			continue;
		}
		size_t n = size_t(end - p);
		if (Part == Plain)
		{
			if (ContentLength >= 0)
			{
				// Takes no more than the stated length still lacks. With a length of 100 and 90
				// bytes held, a block of 16 adds 10 and completes the body.
				n = std::min(n, size_t(ContentLength) - Body.size());
			}
			if (!Append(p, n))
			{
				break;
			}
			p += n;
			if (ContentLength >= 0 && Body.size() == size_t(ContentLength))
			{
				State = Done;
			}
		}
		else
		{
			n = size_t(std::min<uint64_t>(n, ChunkLeft));
			if (!Append(p, n))
			{
				break;
			}
			p += n;
			ChunkLeft -= n;
			if (ChunkLeft == 0)
			{
				Part = ChunkEnd;
			}
		}
	}
	return State;
}

FHttpResponseReader::EState FHttpResponseReader::Finish()
{
	// Closing the connection is a valid end only for a plain body without a stated length. An
	// answer that is already Done or Failed keeps its state.
	if (State == Reading && Part == Plain && ContentLength < 0)
	{
		State = Done;
	}
	else if (State == Head || State == Reading)
	{
		Fail("the server closed the connection before the song was complete");
	}
	return State;
}

// ---------------------------------------------------------------------------------------------
// The fetch

struct FHttpDownload::Job
{
	// The atomics can be read without the lock while the fetch runs; Body and Error are guarded by
	// Mutex.
	std::atomic<int> State{ Connecting };
	std::atomic<bool> Cancel{ false };
	std::atomic<int> Percent{ 0 };
	std::mutex Mutex;
	std::vector<uint8_t> Body;
	std::string Error;

	void Finish(int state, std::string error, std::vector<uint8_t> body)
	{
		std::lock_guard<std::mutex> hold(Mutex);
		Error = std::move(error);
		Body = std::move(body);
		// State is set last, so whoever sees Done or Failed finds the body or the message already
		// in place.
		State = state;
	}
};

namespace
{

using Clock = std::chrono::steady_clock;

// A socket closed when it goes out of scope.
struct FSocket
{
	int fd = -1;
	~FSocket() { if (fd >= 0) close(fd); }
};

// Waits until fd is ready for events, in short slices so that a cancel is seen at once. 1 when
// ready, 0 at the deadline, -1 when cancelled or on an error.
int WaitFor(int fd, short events, Clock::time_point deadline, const FHttpDownload::Job &job)
{
	for (;;)
	{
		if (job.Cancel)
		{
			return -1;
		}
		Clock::time_point now = Clock::now();
		if (now >= deadline)
		{
			return 0;
		}
		// The cast rounds down, so 1 ms is added; otherwise the last fraction of a millisecond
		// would become a zero timeout and a busy loop.
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
		pollfd pfd = { fd, events, 0 };
		// Sleeps at most 50 ms at a time, so Cancel is looked at about twenty times a second. A
		// result above 0 can also mean an error on the socket, which the caller's next socket call
		// reveals.
		int r = poll(&pfd, 1, int(std::min<long long>(left, 50)));
		if (r > 0)
		{
			return 1;
		}
		if (r < 0 && errno != EINTR)
		{
			return -1;
		}
	}
}

bool Connect(const FHttpUrl &url, const FHttpLimits &limits, Clock::time_point total, FHttpDownload::Job &job,
	FSocket &sock, std::string &error)
{
	addrinfo hints = {};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_flags = AI_NUMERICSERV;
	addrinfo *found = nullptr;
	std::string port = std::to_string(url.Port);
	if (getaddrinfo(url.Host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
	{
		error = "cannot find the server " + url.Host;
		return false;
	}
	// One deadline covers all addresses of the host together, and it starts after the name lookup.
	Clock::time_point deadline = std::min(total, Clock::now() + std::chrono::milliseconds(limits.ConnectMs));
	error = "cannot connect to " + url.Host;
	for (addrinfo *a = found; a != nullptr && !job.Cancel; a = a->ai_next)
	{
		// A non-blocking socket makes connect return at once, so the waiting happens in WaitFor,
		// where a cancel and the deadline are seen.
		int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
		if (fd < 0)
		{
			continue;
		}
		if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
		{
			sock.fd = fd;
			break;
		}
		if (errno == EINPROGRESS)
		{
			int ready = WaitFor(fd, POLLOUT, deadline, job);
			int soerr = 0;
			socklen_t len = sizeof(soerr);
			// Writable means just that the attempt has ended. SO_ERROR tells whether it succeeded;
			// a refused connection shows up here and the next address is tried.
			if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0)
			{
				sock.fd = fd;
				break;
			}
			// The deadline is shared, so no time would be left for the remaining addresses.
			if (ready == 0)
			{
				error = "the server " + url.Host + " did not answer in time";
				close(fd);
				break;
			}
		}
		close(fd);
	}
	freeaddrinfo(found);
	return sock.fd >= 0;
}

// One request and its answer. False with a message when the exchange failed.
bool Exchange(const FHttpUrl &url, const FHttpLimits &limits, Clock::time_point total, FHttpDownload::Job &job,
	FHttpResponseReader &reader, std::string &error)
{
	FSocket sock;
	if (!Connect(url, limits, total, job, sock, error))
	{
		return false;
	}
	// An IPv6 address needs its brackets back in the Host header, so that its colons are not taken
	// for a port.
	std::string host = url.Host.find(':') != std::string::npos ? "[" + url.Host + "]" : url.Host;
	if (url.Port != 80)
	{
		host += ":" + std::to_string(url.Port);
	}
	// "Connection: close" makes the server close when it is finished, which is what ends a body
	// sent without a length.
	std::string request = "GET " + url.Path + " HTTP/1.1\r\nHost: " + host +
		"\r\nUser-Agent: Tarvel\r\nAccept: */*\r\nConnection: close\r\n\r\n";
	size_t sent = 0;
	while (sent < request.size())
	{
		// The idle deadline is set anew on each round, so a slow but moving transfer goes on,
		// though never past the total deadline.
		Clock::time_point idle = std::min(total, Clock::now() + std::chrono::milliseconds(limits.IdleMs));
		int ready = WaitFor(sock.fd, POLLOUT, idle, job);
		if (ready <= 0)
		{
			error = ready == 0 ? "the server stopped answering" : "the connection failed";
			return false;
		}
		// MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
		// SIGPIPE, which by default would end the program.
		ssize_t n = send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
		if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
		{
			error = "the connection failed";
			return false;
		}
		sent += n > 0 ? size_t(n) : 0;
	}
	uint8_t buffer[16384];
	for (;;)
	{
		Clock::time_point idle = std::min(total, Clock::now() + std::chrono::milliseconds(limits.IdleMs));
		int ready = WaitFor(sock.fd, POLLIN, idle, job);
		if (ready < 0)
		{
			error = "the connection failed";
			return false;
		}
		if (ready == 0)
		{
			error = Clock::now() >= total ? "the download took too long" : "the server stopped sending";
			return false;
		}
		ssize_t n = recv(sock.fd, buffer, sizeof(buffer), 0);
		if (n < 0)
		{
			if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
			{
				continue;
			}
			error = "the connection failed";
			return false;
		}
		// A read of 0 bytes means that the server closed. Finish then gives Done or Failed, so the
		// loop ends either way.
		FHttpResponseReader::EState state = n == 0 ? reader.Finish() : reader.Feed(buffer, size_t(n));
		if (state == FHttpResponseReader::Failed)
		{
			error = reader.Error;
			return false;
		}
		if (state == FHttpResponseReader::Reading && reader.Status == 200)
		{
			job.State = FHttpDownload::Buffering;
			if (reader.ContentLength > 0)
			{
				// With 1000000 of 4000000 bytes received this gives 25. Without a stated length
				// the percentage stays 0 until Run sets 100.
				job.Percent = int(reader.Body.size() * 100 / size_t(reader.ContentLength));
			}
		}
		if (state == FHttpResponseReader::Done)
		{
			return true;
		}
	}
}

// The body of the fetch thread. It holds its own reference to the job, so the job stays alive
// after the FHttpDownload is gone. Every way out goes through Job::Finish, and all redirects share
// the one total deadline.
void Run(std::shared_ptr<FHttpDownload::Job> job, FHttpUrl url, FHttpLimits limits)
{
	Clock::time_point total = Clock::now() + std::chrono::milliseconds(limits.TotalMs);
	for (int hops = 0;; ++hops)
	{
		FHttpResponseReader reader(limits);
		std::string error;
		if (!Exchange(url, limits, total, *job, reader, error))
		{
			job->Finish(FHttpDownload::Failed, error, {});
			return;
		}
		if (reader.Status == 200)
		{
			job->Percent = 100;
			job->Finish(FHttpDownload::Done, std::string(), std::move(reader.Body));
			return;
		}
		int s = reader.Status;
		bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
		if (!redirect || reader.Location.empty())
		{
			job->Finish(FHttpDownload::Failed, "the server answered " + std::to_string(s), {});
			return;
		}
		// With a limit of 5, the redirects met at hops 0 to 4 are followed and the sixth one
		// fails.
		if (hops >= limits.MaxRedirects)
		{
			job->Finish(FHttpDownload::Failed, "too many redirects", {});
			return;
		}
		// A path on the same server, or a whole http address.
		const std::string &to = reader.Location;
		// A Location starting with "//" names another host, so it is not taken as a path. It goes
		// to the full parser, which refuses it for lack of a scheme.
		if (to[0] == '/' && (to.size() < 2 || to[1] != '/'))
		{
			FHttpUrl same;
			// The placeholder host lets the path pass through the usual character checks and lose
			// its fragment. Only Path is taken over, so the current host and port stay.
			if (!I_ParseHttpUrl(("http://host" + to).c_str(), same, error))
			{
				job->Finish(FHttpDownload::Failed, "redirected to a bad address: " + error, {});
				return;
			}
			url.Path = same.Path;
		}
		else if (!I_ParseHttpUrl(to.c_str(), url, error))
		{
			job->Finish(FHttpDownload::Failed, "redirected to an address that cannot be streamed: " + error, {});
			return;
		}
	}
}

}

FHttpDownload::FHttpDownload(const FHttpUrl &url, const FHttpLimits &limits) : Shared(std::make_shared<Job>())
{
	try
	{
		// The thread is detached so that the destructor never has to join it. If no thread can be
		// started, the job is marked Failed and the caller learns of it through GetState like any
		// other failure.
		std::thread(Run, Shared, url, limits).detach();
	}
	catch (const std::system_error &)
	{
		Shared->Finish(Failed, "cannot start the download", {});
	}
}

FHttpDownload::~FHttpDownload()
{
	Shared->Cancel = true;
}

FHttpDownload::EState FHttpDownload::GetState() const
{
	return EState(Shared->State.load());
}

int FHttpDownload::PercentBuffered() const
{
	return Shared->Percent;
}

std::vector<uint8_t> FHttpDownload::TakeBody()
{
	// The lock pairs with the one in Job::Finish. The vector is moved out rather than copied, so a
	// second call returns an empty body.
	std::lock_guard<std::mutex> hold(Shared->Mutex);
	return std::move(Shared->Body);
}

std::string FHttpDownload::GetError() const
{
	std::lock_guard<std::mutex> hold(Shared->Mutex);
	return Shared->Error;
}

// ---------------------------------------------------------------------------------------------
// The stream

namespace
{

// Stands for the song while it is fetched; once the body is complete the decoder's own stream
// plays it, and every call goes there.
class FURLStream : public SoundStream
{
public:
	// The download starts with the object, before anyone calls Play.
	FURLStream(SoundRenderer *decoder, const char *url, const FHttpUrl &parsed, int flags, const FHttpLimits &limits)
		: Decoder(decoder), Url(url), Flags(flags), Download(new FHttpDownload(parsed, limits))
	{
	}
	~FURLStream() override { delete Inner; }

	bool Play(bool looping, float volume) override
	{
		// The wishes are stored before Poll, because Poll starts a newly opened decoder stream
		// with them.
		Wanted = true;
		Looping = looping;
		Volume = volume;
		PauseWanted = false;
		Poll();
		// While the song is still being fetched, this reports success; a later failure shows
		// through IsEnded.
		return Inner != nullptr ? Inner->Play(looping, volume) : !Broken;
	}
	void Stop() override
	{
		// Stopping does not cancel the fetch. If the body arrives later, the song is opened but
		// not started until Play is called again.
		Wanted = false;
		if (Inner != nullptr) Inner->Stop();
	}
	void SetVolume(float volume) override
	{
		Volume = volume;
		if (Inner != nullptr) Inner->SetVolume(volume);
	}
	bool SetPaused(bool paused) override
	{
		if (Inner != nullptr) return Inner->SetPaused(paused);
		// A pause during the fetch is only remembered, and Poll applies it once the song starts.
		// There is nothing to pause when Play was not called or the stream has failed.
		if (!Wanted || Broken) return false;
		PauseWanted = paused;
		return true;
	}
	unsigned int GetPosition() override { return Inner != nullptr ? Inner->GetPosition() : 0; }
	bool IsEnded() override
	{
		// Asking whether the song has ended is also what moves it along, since Poll runs on the
		// caller's thread. A wanted song that is still loading counts as not ended.
		Poll();
		if (Broken) return true;
		return Inner != nullptr ? Inner->IsEnded() : !Wanted;
	}
	bool SetPosition(unsigned int ms) override
	{
		Poll();
		return Inner != nullptr && Inner->SetPosition(ms);
	}
	bool SetOrder(int order) override
	{
		// Until the decoder stream exists there is nothing to select in, so the call returns false
		// and the order is not remembered.
		Poll();
		return Inner != nullptr && Inner->SetOrder(order);
	}
	FString GetStats() override
	{
		Poll();
		if (Inner != nullptr)
		{
			return Inner->GetStats();
		}
		FString out;
		if (Broken)
		{
			out = "Error,  0% buffered, Starving";
		}
		else
		{
			// Poll has just run, so with neither Inner nor Broken set, Download still exists here.
			bool connecting = Download->GetState() == FHttpDownload::Connecting;
			out.Format("%s,%3d%% buffered, Starving", connecting ? "Connecting" : "Buffering",
				Download->PercentBuffered());
		}
		out += Wanted ? ", waiting for the server" : ", not playing";
		return out;
	}

private:
	// Takes what the fetch has finished: its message, or the body to decode.
	void Poll()
	{
		// The handover happens once: after it, either Inner or Broken is set and further calls
		// return at once.
		if (Inner != nullptr || Broken || Download == nullptr)
		{
			return;
		}
		FHttpDownload::EState state = Download->GetState();
		if (state == FHttpDownload::Failed)
		{
			// The message must be read before Download is released below.
			Printf("Music stream \"%s\": %s\n", Url.c_str(), Download->GetError().c_str());
			Broken = true;
			Download.reset();
		}
		else if (state == FHttpDownload::Done)
		{
			std::vector<uint8_t> body = Download->TakeBody();
			Download.reset();
			FileReader *reader = new MemoryArrayReader((const char *)body.data(), long(body.size()));
			// Gives the vector's memory back now, before the decoder opens the song, instead of at
			// the end of the block.
			body = std::vector<uint8_t>();
			// Without a decoder, the comma expression deletes the reader and yields null, which is
			// then reported like unplayable data.
			Inner = Decoder != nullptr ? Decoder->OpenStream(reader, Flags) : (delete reader, nullptr);
			if (Inner == nullptr)
			{
				Printf("Music stream \"%s\": the data is no song that can be played\n", Url.c_str());
				Broken = true;
			}
			else if (Wanted)
			{
				// If the decoder stream will not start, the whole stream counts as broken, so
				// IsEnded returns true.
				Broken = !Inner->Play(Looping, Volume);
				if (!Broken && PauseWanted)
				{
					Inner->SetPaused(true);
				}
			}
		}
	}

	// Used only when the body is complete and never deleted here, so the renderer must outlive
	// this stream.
	SoundRenderer *Decoder;
	std::string Url;
	int Flags;
	std::unique_ptr<FHttpDownload> Download;
	SoundStream *Inner = nullptr;
	// Wanted, Looping, PauseWanted and Volume hold the caller's requests until Inner can take
	// them; Broken is never cleared again.
	bool Wanted = false, Looping = false, PauseWanted = false, Broken = false;
	float Volume = 1;
};

}

SoundStream *I_OpenURLStream(SoundRenderer *decoder, const char *url, int flags, const FHttpLimits &limits)
{
	FHttpUrl parsed;
	std::string error;
	// A bad address is reported right here, before any thread is started. A null address is
	// printed as empty text.
	if (!I_ParseHttpUrl(url, parsed, error))
	{
		Printf("Music stream \"%s\": %s\n", url != nullptr ? url : "", error.c_str());
		return nullptr;
	}
	return new FURLStream(decoder, url, parsed, flags, limits);
}

SoundStream *I_OpenURLStream(SoundRenderer *decoder, const char *url, int flags)
{
	// The limits are read when the stream is opened, so a later change of the setting affects only
	// streams opened after it.
	return I_OpenURLStream(decoder, url, flags, I_HttpLimits());
}
