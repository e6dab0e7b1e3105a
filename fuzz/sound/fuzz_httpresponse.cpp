// Feeds arbitrary bytes to the http music streams' answer reader as a server's answer: delivered
// in pieces whose size the first byte picks, then the connection closed. Small limits let the
// line, header and body caps be reached; a body that breaks them, or a finished body that does not
// match its stated length, stops the run.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "i_httpstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
	{
		return 0;
	}
	FHttpLimits limits;
	limits.MaxBody = 4096;
	limits.MaxLine = 256;
	limits.MaxHeaders = 16;
	size_t piece = size_t(data[0] % 64) + 1;
	FHttpResponseReader reader(limits);
	for (size_t at = 1; at < size && reader.GetState() <= FHttpResponseReader::Reading; at += piece)
	{
		reader.Feed(data + at, piece < size - at ? piece : size - at);
	}
	reader.Finish();
	if (reader.Body.size() > limits.MaxBody)
	{
		abort();
	}
	if (reader.GetState() == FHttpResponseReader::Done && reader.Status == 200 && !reader.Chunked &&
		reader.ContentLength >= 0 && reader.Body.size() != size_t(reader.ContentLength))
	{
		abort();
	}
	return 0;
}
