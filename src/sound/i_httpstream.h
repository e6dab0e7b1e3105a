// Music streams fetched over http: a small HTTP/1.1 client on POSIX sockets that downloads a song on
// a thread of its own, and the stream the sound output hands out for an address while the fetch
// runs. The server is not trusted: every length it sends is checked, lines and headers are
// limited, the whole body is capped, and a server that stalls is given up after a timeout. The
// song is decoded once its body has arrived, through the output's own checked stream path.
#ifndef __I_HTTPSTREAM_H__
#define __I_HTTPSTREAM_H__

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include <string>
#include <vector>

class SoundRenderer;
class SoundStream;

// How far a fetch may go before it is given up.
struct FHttpLimits
{
	int ConnectMs = 10000;		// to open the connection
	int IdleMs = 15000;			// with no byte from the server
	int TotalMs = 300000;		// for the whole fetch, redirects included
	size_t MaxBody = size_t(64) << 20;
	int MaxRedirects = 5;
	size_t MaxLine = 8192;		// a status, header or chunk-size line
	int MaxHeaders = 100;		// header and trailer lines of one answer
};

// The limits in force: the defaults with the download cap of snd_netstreamlimit (in MB).
FHttpLimits I_HttpLimits();

// An http address split into its parts. Only "http://host[:port][/path]" is accepted; false with
// a message for other schemes and for addresses with spaces, control characters or user names.
struct FHttpUrl
{
	std::string Host;		// without the brackets of an IPv6 literal
	int Port = 80;
	std::string Path = "/";
};
bool I_ParseHttpUrl(const char *url, FHttpUrl &out, std::string &error);

// Reads a server's answer as its bytes arrive: the status line, the headers, and for status 200
// the body, plain or chunked. Any other status ends the reading after the headers.
class FHttpResponseReader
{
public:
	enum EState { Head, Reading, Done, Failed };

	explicit FHttpResponseReader(const FHttpLimits &limits);
	EState Feed(const uint8_t *data, size_t length);
	// The server closed the connection: a body of no stated length ends there; anything else
	// unfinished fails.
	EState Finish();
	EState GetState() const { return State; }

	int Status = 0;
	int64_t ContentLength = -1;		// -1 when not given
	bool Chunked = false;
	std::string Location;
	std::vector<uint8_t> Body;
	std::string Error;

private:
	enum EBody { Plain, ChunkSize, ChunkData, ChunkEnd, Trailer };
	bool HeadLine(const std::string &line);
	bool BodyLine(const std::string &line);
	bool TakeLine(const uint8_t *&p, const uint8_t *end, std::string &line, bool &complete);
	bool Append(const uint8_t *p, size_t n);
	EState Fail(const char *why);

	FHttpLimits Limits;
	EState State = Head;
	EBody Part = Plain;
	std::string Line;
	bool SawStatus = false;
	int Headers = 0;
	int Interim = 0;
	uint64_t ChunkLeft = 0;
};

// One fetch, run on a thread of its own. Dropping the object cancels the fetch without waiting:
// the thread notices within a moment and ends by itself.
class FHttpDownload
{
public:
	enum EState { Connecting, Buffering, Done, Failed };

	FHttpDownload(const FHttpUrl &url, const FHttpLimits &limits);
	~FHttpDownload();
	FHttpDownload(const FHttpDownload &) = delete;
	FHttpDownload &operator=(const FHttpDownload &) = delete;

	EState GetState() const;
	// Share of the body received, 0 to 100; 0 while the length is unknown.
	int PercentBuffered() const;
	// The body once Done; the download keeps nothing of it afterwards.
	std::vector<uint8_t> TakeBody();
	std::string GetError() const;

	struct Job;

private:
	std::shared_ptr<Job> Shared;
};

// A stream for an http address: it fetches the song and, once the body is complete, lets
// decoder open it from memory like any music data (with flags). Null, after a message, when the
// address is not one we can fetch.
SoundStream *I_OpenURLStream(SoundRenderer *decoder, const char *url, int flags);
SoundStream *I_OpenURLStream(SoundRenderer *decoder, const char *url, int flags, const FHttpLimits &limits);

#endif
