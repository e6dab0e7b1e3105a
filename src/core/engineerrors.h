// The engine's error exceptions. They carry one message text of at most 1023 characters and are
// thrown and caught by reference to their class. CRecoverableError unwinds to the main loop, which
// reports it and goes on at the console; anything else of the family ends the program at the
// process entry.
#ifndef __ENGINEERRORS_H__
#define __ENGINEERRORS_H__

#include <stddef.h>

class FString;

class CTolmError
{
public:
	CTolmError()
	{
		m_Message[0] = '\0';
	}
	CTolmError(const char *message)
	{
		SetMessage(message);
	}
	// Keeps at most MAX_ERRORTEXT - 1 characters of message (a longer one is cut); null empties it.
	void SetMessage(const char *message);
	// The message, or null when it is empty.
	const char *GetMessage() const
	{
		return m_Message[0] != '\0' ? m_Message : nullptr;
	}

	enum { MAX_ERRORTEXT = 1024 };

protected:
	char m_Message[MAX_ERRORTEXT];
};

// The current operation failed; the program can go on.
class CRecoverableError : public CTolmError
{
public:
	CRecoverableError()
		: CTolmError()
	{
	}
	CRecoverableError(const char *message)
		: CTolmError(message)
	{
	}
};

// Start-up is complete and the command line asked not to run. Carries no message.
class CNoRunExit : public CTolmError
{
public:
	CNoRunExit()
		: CTolmError()
	{
	}
};

// The name of a zlib result code, for error messages.
FString M_ZLibError(int zerrnum);

#endif
