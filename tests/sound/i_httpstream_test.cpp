// Music fetched over http: the answer reader against well-formed and hostile answers, addresses,
// and whole streams from a loopback server, heard through the mixer or ended with a message.
#include <gtest/gtest.h>

#include <math.h>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <atomic>

#include "i_httpstream.h"
#include "i_mixer.h"
#include "i_music.h"
#include "i_musicinterns.h"
#include "support/consolecapture.h"
#include "support/genmidi.h"
#include "support/loopbackhttp.h"

using namespace testsupport;

namespace
{

// A WAV file of a 441 Hz sine at half scale, stereo, 16-bit, at 44,100 Hz.
std::string SineWav(int frames)
{
	// Writes the low byte first, as WAV files need it: 16 in four bytes becomes 10 00 00 00 in
	// hex.
	auto le = [](uint32_t v, int bytes) { std::string s; for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i)); return s; };
	std::string data;
	for (int i = 0; i < frames; ++i)
	{
		// One period is 44100 / 441 = 100 frames. The peak of 16384 is half of 32768, so the level
		// expected later is 0.5 / sqrt(2), about 0.354.
		int16_t v = int16_t(lrint(16384 * sin(2 * M_PI * 441 * i / 44100.0)));
		// The cast to uint16_t keeps the bits of a negative sample as they are before le widens
		// the value. Left and right carry the same sample.
		data += le(uint16_t(v), 2) + le(uint16_t(v), 2);
	}
	// The fields are the chunk length 16, format 1 for PCM, 2 channels, the rate, 176400 bytes a
	// second, 4 bytes a frame and 16 bits a sample.
	std::string fmt = "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) + le(44100 * 4, 4) + le(4, 2) + le(16, 2);
	std::string chunks = fmt + "data" + le(uint32_t(data.size()), 4) + data;
	// The RIFF size counts the WAVE mark and the chunks, but not the 8 bytes in front of them.
	return "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// The piece size must not be 0, or the loop would never advance. With pieces of 4, hello world
// becomes hell, o wo and rld, followed by the closing chunk of size 0. Each size carries an
// extension and the end a trailer, so every user of this also tests that both are skipped.
std::string Chunked(const std::string &body, size_t piece)
{
	std::string out;
	for (size_t at = 0; at < body.size(); at += piece)
	{
		std::string part = body.substr(at, piece);
		char size[32];
		snprintf(size, sizeof(size), "%zx;note=1\r\n", part.size());
		out += size + part + "\r\n";
	}
	return out + "0\r\nX-Trailer: yes\r\n\r\n";
}

// Asks before it looks at the clock, so a condition that already holds passes whatever the time
// limit. It returns false once the time is up, and the steady clock keeps changes of the system
// time out of it.
bool WaitUntil(const std::function<bool()> &done, int ms)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (!done())
	{
		if (std::chrono::steady_clock::now() > end)
		{
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

// Short limits, so that hostile servers are given up within a test's patience.
FHttpLimits TestLimits()
{
	// Fields not set here, such as MaxRedirects, keep their defaults.
	FHttpLimits limits;
	limits.ConnectMs = 1000;
	// Must stay well below TotalMs and above the 100 ms pause of the slow server further down, so
	// that silence and trickling each run into their own limit.
	limits.IdleMs = 300;
	limits.TotalMs = 1500;
	// The cases that go just over the limit use 65537 bytes and have to change along with this.
	limits.MaxBody = 65536;
	return limits;
}

// Runs over both channels together. The buffer must not be empty, as the sum is divided by its
// size.
double Rms(const std::vector<float> &buf)
{
	double sum = 0;
	for (float s : buf) sum += double(s) * s;
	return sqrt(sum / double(buf.size()));
}

}

// Each row is one whole answer, read in one piece and again a byte at a time.
TEST(HttpStream, AnswersAreReadOrRefusedWithAReason)
{
	// Holds no blank line, so each case can add headers of its own before it ends the head.
	const std::string head = "HTTP/1.1 200 OK\r\n";
	// The closed flag says whether the server hangs up after the answer, and error is a part of
	// the reason expected.
	struct Case { const char *what; std::string answer; bool closed; FHttpResponseReader::EState state; int status;
		std::string body; const char *error; };
	// An answer refused at its status line leaves the status at 0; one refused later keeps the
	// status it had read. The two chunks past the limit are 0x8000 + 0x8001 = 65537 bytes, one too
	// many, and are refused at the second size line, before any of its data. A 404 is done as soon
	// as its head is read: its body is not kept, so neither its length nor the limit matters.
	const Case cases[] = {
		{ "a length", head + "Content-Length: 5\r\n\r\nhelloEXTRA", false, FHttpResponseReader::Done, 200, "hello", "" },
		{ "chunks with extensions and a trailer", head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked("hello world", 4),
			false, FHttpResponseReader::Done, 200, "hello world", "" },
		{ "no length: up to the close", "HTTP/1.0 200 OK\nServer: x\n\nabc", true, FHttpResponseReader::Done, 200, "abc", "" },
		{ "an empty body", head + "Content-Length: 0\r\n\r\n", false, FHttpResponseReader::Done, 200, "", "" },
		{ "an interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + head + "Content-Length: 2\r\n\r\nok", false,
			FHttpResponseReader::Done, 200, "ok", "" },
		{ "not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", false, FHttpResponseReader::Done, 404, "", "" },
		{ "a redirect", "HTTP/1.1 302 Found\r\nLocation:  /there \r\n\r\n", false, FHttpResponseReader::Done, 302, "", "" },
		{ "not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, FHttpResponseReader::Failed, 0, "", "not HTTP" },
		{ "a status of letters", "HTTP/1.1 2x0 OK\r\n\r\n", false, FHttpResponseReader::Failed, 0, "", "not HTTP" },
		{ "a huge length", head + "Content-Length: 99999999999999999999999\r\n\r\n", false, FHttpResponseReader::Failed,
			200, "", "bad Content-Length" },
		{ "a negative length", head + "Content-Length: -5\r\n\r\n", false, FHttpResponseReader::Failed, 200, "",
			"bad Content-Length" },
		{ "a length over the limit", head + "Content-Length: 65537\r\n\r\n", false, FHttpResponseReader::Failed, 200, "",
			"download limit" },
		{ "not found, with a length over the limit", "HTTP/1.1 404 Not Found\r\nContent-Length: 999999\r\n\r\n", false,
			FHttpResponseReader::Done, 404, "", "" },
		{ "two lengths", head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", false, FHttpResponseReader::Failed,
			200, "", "two different lengths" },
		{ "a compressed body", head + "Transfer-Encoding: gzip, chunked\r\n\r\n", false, FHttpResponseReader::Failed,
			200, "", "transfer encoding" },
		{ "a chunk size of letters", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false,
			FHttpResponseReader::Failed, 200, "", "bad chunk size" },
		{ "a chunk size past 64 bits", head + "Transfer-Encoding: chunked\r\n\r\n1ffffffffffffffffff\r\n", false,
			FHttpResponseReader::Failed, 200, "", "bad chunk size" },
		{ "chunks past the limit", head + "Transfer-Encoding: chunked\r\n\r\n8000\r\n" + std::string(32768, 'a') +
			"\r\n8001\r\n", false, FHttpResponseReader::Failed, 200, "", "download limit" },
		{ "a chunk longer than its size", head + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false,
			FHttpResponseReader::Failed, 200, "", "longer than its size" },
		{ "a body past the limit", "HTTP/1.1 200 OK\r\n\r\n" + std::string(65537, 'a'), false,
			FHttpResponseReader::Failed, 200, "", "download limit" },
		{ "a line without end", head + std::string(9000, 'h'), false, FHttpResponseReader::Failed, 200, "", "too long" },
		{ "endless headers", [&] { std::string s = head; for (int i = 0; i < 101; ++i) s += "X: y\r\n"; return s; }(),
			false, FHttpResponseReader::Failed, 200, "", "too many headers" },
		{ "endless interim answers", [] { std::string s; for (int i = 0; i < 5; ++i) s += "HTTP/1.1 100 Go\r\n\r\n"; return s; }(),
			false, FHttpResponseReader::Failed, 100, "", "no final answer" },
		{ "a header without a colon", head + "nonsense\r\n\r\n", false, FHttpResponseReader::Failed, 200, "", "malformed" },
		{ "closed inside the body", head + "Content-Length: 10\r\n\r\nabc", true, FHttpResponseReader::Failed, 200, "",
			"closed the connection" },
		{ "closed inside the head", head + "Content-Le", true, FHttpResponseReader::Failed, 200, "", "closed the connection" },
	};
	for (const Case &c : cases)
	{
		// The network may split an answer anywhere, so both ways of feeding must end in the same
		// state, with the same body and reason.
		for (bool bytewise : { false, true })
		{
			FHttpResponseReader reader(TestLimits());
			const uint8_t *p = (const uint8_t *)c.answer.data();
			if (bytewise)
			{
				// Relies on the order of the states: those up to Reading still want data, Done and
				// Failed come after them. The loop therefore stops before EXTRA in the first case,
				// whereas in one piece the reader itself has to leave those bytes out.
				for (size_t i = 0; i < c.answer.size() && reader.GetState() <= FHttpResponseReader::Reading; ++i)
				{
					reader.Feed(p + i, 1);
				}
			}
			else
			{
				reader.Feed(p, c.answer.size());
			}
			if (c.closed)
			{
				// Tells the reader that the connection was closed. That completes a body sent
				// without a length, but is an error inside the head or before a promised length is
				// reached.
				reader.Finish();
			}
			std::string what = std::string(c.what) + (bytewise ? " (a byte at a time)" : "");
			EXPECT_EQ(reader.GetState(), c.state) << what << ": " << reader.Error;
			EXPECT_EQ(reader.Status, c.status) << what;
			EXPECT_EQ(std::string(reader.Body.begin(), reader.Body.end()), c.body) << what;
			EXPECT_NE(reader.Error.find(c.error), std::string::npos) << what << ": " << reader.Error;
		}
	}
	// The table has no column for the address of a redirect, so it is checked here, with the
	// blanks on both sides taken off.
	FHttpResponseReader redirect(TestLimits());
	std::string moved = "HTTP/1.1 302 Found\r\nLocation:  /there \r\n\r\n";
	redirect.Feed((const uint8_t *)moved.data(), moved.size());
	EXPECT_EQ(redirect.Location, "/there");
}

TEST(HttpStream, OnlyPlainHttpAddressesAreTaken)
{
	struct Case { const char *url; bool ok; const char *host; int port; const char *path; const char *error; };
	// Without a port 80 is used, and without a path a slash, which also goes in front of a bare
	// query. The scheme is matched in any case, the host keeps its spelling, the brackets of an
	// IPv6 address are dropped, and so is the part after #. A port must lie between 1 and 65535.
	// Line breaks are refused because they would start a header line of their own in the request.
	const Case cases[] = {
		{ "http://example.org", true, "example.org", 80, "/", "" },
		{ "HTTP://Music.example:8080/a/b.ogg?x=1#part", true, "Music.example", 8080, "/a/b.ogg?x=1", "" },
		{ "http://[::1]:81/song", true, "::1", 81, "/song", "" },
		{ "http://host?q", true, "host", 80, "/?q", "" },
		{ "https://example.org/song.ogg", false, "", 0, "", "no TLS" },
		{ "ftp://example.org/song.ogg", false, "", 0, "", "only http://" },
		{ "http://user:pw@example.org/", false, "", 0, "", "user name" },
		{ "http://example.org:99999/", false, "", 0, "", "bad port" },
		{ "http://example.org:0/", false, "", 0, "", "bad port" },
		{ "http://example.org:-1/", false, "", 0, "", "bad port" },
		{ "http://exa mple.org/", false, "", 0, "", "spaces" },
		{ "http://example.org/a\r\nX-Injected: 1", false, "", 0, "", "spaces" },
		{ "http:///song", false, "", 0, "", "bad host" },
		{ "http://[::1/song", false, "", 0, "", "bad address" },
	};
	for (const Case &c : cases)
	{
		FHttpUrl url;
		std::string error;
		EXPECT_EQ(I_ParseHttpUrl(c.url, url, error), c.ok) << c.url;
		if (c.ok)
		{
			EXPECT_EQ(url.Host, c.host) << c.url;
			EXPECT_EQ(url.Port, c.port) << c.url;
			EXPECT_EQ(url.Path, c.path) << c.url;
		}
		else
		{
			EXPECT_NE(error.find(c.error), std::string::npos) << c.url << ": " << error;
		}
	}
	// The mixer refuses them at once, with the message, and without a stream.
	MixerSoundRenderer out(true, 44100);
	// An EXPECT may stand inside the lambda because it does not return on failure.
	std::string printed = CaptureConsole([&] { EXPECT_EQ(out.OpenStream("https://example.org/song.ogg", SSF_LOOP), nullptr); });
	EXPECT_NE(printed.find("Music stream \"https://example.org/song.ogg\": https addresses cannot be streamed"),
		std::string::npos) << printed;
}

// The song is fetched while the game goes on: the statistics show the fetch connecting, then
// buffering, then the decoded song streaming, and the mixer's output carries it at its level.
TEST(HttpStream, ASongFromTheServerIsHeard)
{
	// 22050 frames are half a second, or five of the blocks of 4410 frames rendered below.
	const std::string wav = SineWav(22050);
	for (bool chunked : { false, true })
	{
		// Holds the server back so that each state can be seen: at 0 it says nothing, at 1 it
		// sends the head and half of the body, at 2 the rest. Declared before the server, so it
		// outlives the handler that uses it.
		std::atomic<int> gate{ 0 };
		std::string request;
		// The waiting loops also watch Stopping, so a test that fails before it opens the gate
		// does not leave the handler waiting for good.
		LoopbackHttp server([&](LoopbackHttp &s, int fd, const std::string &req) {
			request = req;
			while (gate < 1 && !s.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
			std::string body = chunked ? Chunked(wav, 1000) : wav;
			std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\n" +
				(chunked ? std::string("Transfer-Encoding: chunked\r\n") : "Content-Length: " + std::to_string(wav.size()) + "\r\n") + "\r\n";
			// The file has 44 bytes of headers and 22050 * 4 = 88200 bytes of samples. Half of
			// these 88244 bytes is 44122 exactly, which is why the display can be expected to read
			// 50%.
			s.Send(fd, head + body.substr(0, body.size() / 2));
			while (gate < 2 && !s.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
			s.Send(fd, body.substr(body.size() / 2));
		});
		MixerSoundRenderer out(true, 44100);
		std::unique_ptr<SoundStream> stream(out.OpenStream(server.Url("/music/song.wav").c_str(), SSF_LOOP));
		ASSERT_NE(stream, nullptr);
		ASSERT_TRUE(stream->Play(true, 1.f));
		// The server has sent nothing while the gate is 0, so the state cannot have moved on by
		// now.
		EXPECT_EQ(std::string(stream->GetStats().GetChars()).substr(0, 11), "Connecting,");
		EXPECT_FALSE(stream->IsEnded());

		gate = 1;
		// The first half may reach the reader in several pieces; with a length, the share
		// buffered climbs to exactly one half and stops there until the rest is sent.
		const std::string buffering = chunked ? "Buffering," : "Buffering, 50% buffered, ";
		// In chunks the total is unknown until the end, so there only the state is compared and no
		// share.
		ASSERT_TRUE(WaitUntil([&] { return std::string(stream->GetStats().GetChars()).substr(0, buffering.size()) == buffering; }, 3000))
			<< stream->GetStats().GetChars();
		std::vector<float> buf(2 * 4410);
		// The mixer must go on delivering blocks while the stream has nothing to play, and they
		// must be silent.
		out.Render(buf.data(), 4410);
		EXPECT_EQ(Rms(buf), 0.0) << "nothing plays before the song is complete";

		gate = 2;
		ASSERT_TRUE(WaitUntil([&] { return std::string(stream->GetStats().GetChars()).substr(0, 10) == "Streaming,"; }, 3000));
		EXPECT_FALSE(stream->IsEnded());
		out.Render(buf.data(), 4410);
		// The block holds 44.1 periods, so its level is not exactly that of a full sine; the
		// tolerance covers this.
		EXPECT_NEAR(Rms(buf), 0.5 / sqrt(2.0), 0.02) << (chunked ? "chunked" : "with a length");
		// It loops: after more than its half second it still plays.
		for (int i = 0; i < 8; ++i) out.Render(buf.data(), 4410);
		// Nine blocks have been rendered since the song began, 0.9 s of a 0.5 s song. The buffer
		// keeps just the last of them, which therefore comes from the second time round.
		EXPECT_FALSE(stream->IsEnded());
		EXPECT_NEAR(Rms(buf), 0.5 / sqrt(2.0), 0.02);

		EXPECT_EQ(request.substr(0, 30), "GET /music/song.wav HTTP/1.1\r\n");
		// The port belongs in the Host header because it is not 80. The line break in front makes
		// sure the match is a header line of its own.
		EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos) << request;
		EXPECT_NE(request.find("\r\nConnection: close\r\n"), std::string::npos) << request;
	}
}

// The song played as the music is: a song for the address from the output in use.
TEST(HttpStream, TheMusicLayerPlaysAnAddress)
{
	const std::string wav = SineWav(4410);
	// The first request is sent on to another path of the same server. The second answer has no
	// length, so the song ends where the server closes the connection.
	LoopbackHttp server([&](LoopbackHttp &s, int fd, const std::string &req) {
		// The blank after the path keeps longer paths that start with /old from matching.
		if (req.compare(0, 9, "GET /old ") == 0)
		{
			s.Send(fd, "HTTP/1.1 301 Moved\r\nLocation: /new\r\nContent-Length: 0\r\n\r\n");
			return;
		}
		s.Send(fd, "HTTP/1.0 200 OK\r\n\r\n" + wav);
	});
	MixerSoundRenderer out(true, 44100);
	// I_RegisterURLSong takes no renderer, so the output has to be in place before the song is
	// made. The song is declared after both and is gone before them.
	ScopedOutput scoped(&out);
	std::unique_ptr<MusInfo> song(I_RegisterURLSong(server.Url("/old").c_str()));
	ASSERT_NE(song, nullptr);
	song->Play(true, 0);
	ASSERT_TRUE(WaitUntil([&] { return std::string(song->GetStats().GetChars()).substr(0, 10) == "Streaming,"; }, 3000));
	EXPECT_TRUE(song->IsPlaying());
	std::vector<float> buf(2 * 4410);
	out.Render(buf.data(), 4410);
	EXPECT_NEAR(Rms(buf), 0.5 / sqrt(2.0), 0.02);
	// One connection for /old and one for /new, since a redirect is followed over a new
	// connection.
	EXPECT_EQ(server.Connections(), 2);
}

// Each hostile server ends the stream with its message, quickly, and nothing plays.
TEST(HttpStream, HostileServersEndWithAMessage)
{
	using Handler = LoopbackHttp::Handler;
	const std::string ok = "HTTP/1.1 200 OK\r\n";
	// The handler is run for each connection, and its return closes it. The message is a part of
	// what the console must show.
	struct Case { const char *what; Handler serve; const char *message; };
	// Silence ends at the idle limit of 300 ms. A byte every 100 ms never gets that far and ends
	// at the total of 1500 ms, while the endless bodies run into 65536 bytes long before. Handlers
	// that call WaitForClose keep the connection open, so that the error comes from what was sent
	// and not from a hang-up.
	const Case cases[] = {
		{ "silence", [](LoopbackHttp &s, int fd, const std::string &) { s.WaitForClose(fd); }, "stopped sending" },
		{ "silence inside the body", [&](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, ok + "Content-Length: 1000\r\n\r\nRIFF");
			s.WaitForClose(fd); }, "stopped sending" },
		{ "a byte now and then", [&](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, ok + "\r\n");
			// Send fails once the client has hung up, and that is what ends this loop and the
			// endless ones below.
			while (s.Send(fd, "x")) std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, "took too long" },
		{ "an endless body", [&](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, ok + "\r\n");
			while (s.Send(fd, std::string(4096, 'x'))) {} }, "download limit" },
		{ "endless chunks", [&](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, ok + "Transfer-Encoding: chunked\r\n\r\n");
			// The size is in hex: 1000 stands for the 4096 bytes that follow.
			while (s.Send(fd, "1000\r\n" + std::string(4096, 'x') + "\r\n")) {} }, "download limit" },
		{ "not found", [](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); }, "the server answered 404" },
		{ "a redirect loop", [](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, "HTTP/1.1 302 Found\r\nLocation: /song\r\n\r\n"); }, "too many redirects" },
		{ "a redirect to https", [](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, "HTTP/1.1 301 Moved\r\nLocation: https://example.org/song\r\n\r\n"); }, "no TLS" },
		{ "a huge length", [&](LoopbackHttp &s, int fd, const std::string &) {
			// This number is 2 to the power of 64, one more than an unsigned 64-bit value can
			// hold, so it must not wrap round to a length of 0.
			s.Send(fd, ok + "Content-Length: 18446744073709551616\r\n\r\n"); s.WaitForClose(fd); }, "bad Content-Length" },
		{ "a negative length", [&](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, ok + "Content-Length: -1\r\n\r\n"); s.WaitForClose(fd); }, "bad Content-Length" },
		{ "a garbage chunk size", [&](LoopbackHttp &s, int fd, const std::string &) {
			s.Send(fd, ok + "Transfer-Encoding: chunked\r\n\r\n-10\r\n"); s.WaitForClose(fd); }, "bad chunk size" },
		{ "garbage", [](LoopbackHttp &s, int fd, const std::string &) {
			// The length is given because the text contains zero bytes, which would cut it short.
			s.Send(fd, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\n\n", 13)); s.WaitForClose(fd); }, "not HTTP" },
		{ "a hang-up", [](LoopbackHttp &, int, const std::string &) {}, "closed the connection" },
		{ "a body that is no song", [&](LoopbackHttp &s, int fd, const std::string &) {
			// The fetch itself succeeds here; the stream ends only when the complete body turns
			// out not to be playable.
			s.Send(fd, ok + "Content-Length: 3000\r\n\r\n" + std::string(3000, 'z')); }, "no song that can be played" },
	};
	for (const Case &c : cases)
	{
		LoopbackHttp server(c.serve);
		MixerSoundRenderer out(true, 44100);
		// Opened directly and not through the mixer's OpenStream, because only this call takes the
		// short limits.
		std::unique_ptr<SoundStream> stream(I_OpenURLStream(&out, server.Url("/song").c_str(), SSF_LOOP, TestLimits()));
		ASSERT_NE(stream, nullptr) << c.what;
		auto start = std::chrono::steady_clock::now();
		// The message is printed while the fetch runs, so the capture has to stay open until the
		// stream has ended.
		std::string printed = CaptureConsole([&] {
			stream->Play(true, 1.f);
			EXPECT_TRUE(WaitUntil([&] { return stream->IsEnded(); }, 5000)) << c.what;
		});
		double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		// The limits end every case within 1.5 s; the rest is room for a busy machine.
		EXPECT_LT(seconds, 4.0) << c.what;
		EXPECT_NE(printed.find("Music stream \"" + server.Url("/song") + "\": "), std::string::npos) << c.what << ": " << printed;
		EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << ": " << printed;
		EXPECT_EQ(std::string(stream->GetStats().GetChars()).substr(0, 6), "Error,") << c.what;
		std::vector<float> buf(2 * 1024);
		out.Render(buf.data(), 1024);
		EXPECT_EQ(Rms(buf), 0.0) << c.what;
		if (std::string(c.what) == "a redirect loop")
		{
			// The first request and then one for each redirect that is followed; the redirect
			// after that is refused without connecting again.
			EXPECT_EQ(server.Connections(), TestLimits().MaxRedirects + 1);
		}
	}

	// No server at all.
	int port;
	{
		// This server lives only long enough to give a port number on which nobody listens
		// afterwards.
		LoopbackHttp gone([](LoopbackHttp &, int, const std::string &) {});
		port = gone.Port();
	}
	MixerSoundRenderer out(true, 44100);
	std::string url = "http://127.0.0.1:" + std::to_string(port) + "/song";
	std::unique_ptr<SoundStream> stream(I_OpenURLStream(&out, url.c_str(), 0, TestLimits()));
	std::string printed = CaptureConsole([&] {
		stream->Play(false, 1.f);
		EXPECT_TRUE(WaitUntil([&] { return stream->IsEnded(); }, 3000));
	});
	EXPECT_NE(printed.find("Music stream \"" + url + "\": cannot connect"), std::string::npos) << printed;
}

// Dropping a stream while its server stalls takes no time, and the fetch lets go of the server.
TEST(HttpStream, ADroppedStreamStopsItsFetch)
{
	// Declared before the server, because the handler still writes to it after the client has
	// gone.
	std::atomic<bool> closed{ false };
	LoopbackHttp server([&](LoopbackHttp &s, int fd, const std::string &) {
		s.WaitForClose(fd);
		closed = true;
	});
	MixerSoundRenderer out(true, 44100);
	// The defaults and not TestLimits, whose idle limit of 300 ms could end the fetch before the
	// delete does.
	FHttpLimits patient;
	SoundStream *stream = I_OpenURLStream(&out, server.Url("/").c_str(), 0, patient);
	ASSERT_NE(stream, nullptr);
	stream->Play(false, 1.f);
	// Without this wait the stream could be dropped before it has connected; the handler would
	// then never run and closed would stay false.
	ASSERT_TRUE(WaitUntil([&] { return server.Connections() == 1; }, 2000));
	auto start = std::chrono::steady_clock::now();
	delete stream;
	// Deleting must not wait for the fetch, which is stuck on a silent server. The fetch closes
	// its connection in its own time, and the check below allows it a second.
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.05);
	EXPECT_TRUE(WaitUntil([&] { return closed.load(); }, 1000));
}
