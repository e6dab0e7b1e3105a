// The engine's error exceptions and the names of zlib's result codes.

#include <stdio.h>
#include <string.h>

#include "engineerrors.h"
#include "qstring.h"

void CTolmError::SetMessage(const char *message)
{
	if (message == nullptr)
	{
		m_Message[0] = '\0';
		return;
	}
	size_t len = strlen(message);
	if (len > MAX_ERRORTEXT - 1)
	{
		len = MAX_ERRORTEXT - 1;
	}
	memcpy(m_Message, message, len);
	m_Message[len] = '\0';
}

FString M_ZLibError(int zerrnum)
{
	// Indexed by the negated code; every code from 0 up means success.
	static const char *const errs[] =
	{
		"OK", "Errno", "Stream Error", "Data Error", "Memory Error", "Buffer Error", "Version Error"
	};
	if (zerrnum >= 0)
	{
		return errs[0];
	}
	if (zerrnum >= -6)
	{
		return errs[-zerrnum];
	}
	char number[16];
	snprintf(number, sizeof(number), "%d", zerrnum);
	return number;
}
