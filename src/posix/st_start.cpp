// The start-up screen on a terminal. Loading progress is not shown; the wait for the other
// players of a network game is one text line that rewrites itself, and the terminal reads single
// keys meanwhile so that Q aborts the wait; so does a request to end the program.

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <unistd.h>

#include <SDL.h>

#include "c_cvars.h"
#include "i_input.h"
#include "m_joy.h"
#include "qstring.h"
#include "st_start.h"
#include "errorexits.h"

FStartupScreen *StartScreen;

// Nothing on this platform reads it; kept so the setting survives in the settings file.
CUSTOM_CVAR(Int, showentolm, 0, CVF_ARCHIVE | CVF_GLOBAL)
{
	if (self < 0) self = 0;
	else if (self > 2) self = 2;
}

void FStartupScreen::NetMessage(const char *, ...)
{
}

void DeleteStartupScreen()
{
	if (StartScreen != nullptr)
	{
		delete StartScreen;
		StartScreen = nullptr;
	}
}

FStartupScreen *FStartupScreen::CreateInstance(int max_progress)
{
	addterm(DeleteStartupScreen, "DeleteStartupScreen");
	return new FTTYStartupScreen(max_progress);
}

FTTYStartupScreen::FTTYStartupScreen(int max_progress, int input, FILE *output)
	: FStartupScreen(max_progress), DidNetInit(false), NetMaxPos(0), NetCurPos(0),
	  TheNetMessage(nullptr), OldTermIOS(), HaveOldTermIOS(false), Input(input), Output(output)
{
}

FTTYStartupScreen::~FTTYStartupScreen()
{
	NetDone();
}

void FTTYStartupScreen::Progress()
{
}

void FTTYStartupScreen::NetInit(const char *message, int numplayers)
{
	if (!DidNetInit)
	{
		fputs("Press 'Q' to abort network game synchronization.", Output);
		// Single keys, not echoed, so Q is seen at once. Input that is no terminal has no
		// settings to change or put back.
		termios rawtermios;
		if (tcgetattr(Input, &OldTermIOS) == 0)
		{
			HaveOldTermIOS = true;
			rawtermios = OldTermIOS;
			rawtermios.c_lflag &= ~(ICANON | ECHO);
			tcsetattr(Input, TCSANOW, &rawtermios);
		}
		DidNetInit = true;
	}
	if (numplayers == 1)
	{
		// Status message without any real progress info.
		fprintf(Output, "\n%s.", message);
	}
	else
	{
		fprintf(Output, "\n%s: ", message);
	}
	fflush(Output);
	TheNetMessage = message;
	NetMaxPos = numplayers;
	NetCurPos = 0;
	NetProgress(1);		// You always know about yourself
}

void FTTYStartupScreen::NetProgress(int count)
{
	if (count == 0)
	{
		NetCurPos++;
	}
	else if (count > 0)
	{
		NetCurPos = count;
	}
	if (NetMaxPos == 0)
	{
		// Spinny-type progress meter, because we're a guest waiting for the host.
		static const char spinnychars[] = "|/-\\";
		fprintf(Output, "\r%s: %c", TheNetMessage, spinnychars[NetCurPos & 3]);
	}
	else if (NetMaxPos > 1)
	{
		// Dotty-type progress meter.
		fprintf(Output, "\r%s: ", TheNetMessage);
		for (int i = 0; i < NetCurPos; ++i)
		{
			fputc('.', Output);
		}
		fprintf(Output, "%*c[%2d/%2d]", NetMaxPos + 1 - NetCurPos, ' ', NetCurPos, NetMaxPos);
	}
	else
	{
		return;
	}
	fflush(Output);
}

void FTTYStartupScreen::NetMessage(const char *format, ...)
{
	FString str;
	va_list argptr;
	va_start(argptr, format);
	str.VFormat(format, argptr);
	va_end(argptr);
	fprintf(Output, "\r%-40s\n", str.GetChars());
}

void FTTYStartupScreen::NetDone()
{
	if (DidNetInit)
	{
		if (HaveOldTermIOS)
		{
			tcsetattr(Input, TCSANOW, &OldTermIOS);
		}
		printf("\n");
		DidNetInit = false;
	}
}

// Nothing reads events during the network wait, so the wait looks for a closed window itself, and
// for a termination signal.
static bool QuitRequested()
{
	return I_QuitRequested() || (SDL_WasInit(SDL_INIT_EVENTS) != 0 && SDL_QuitRequested());
}

bool FTTYStartupScreen::Aborted()
{
	fprintf(Output, "\nNetwork game synchronization aborted.");
	return false;
}

bool FTTYStartupScreen::NetLoop(bool (*timer_callback)(void *), void *userdata)
{
	for (;;)
	{
		if (QuitRequested())
		{
			return Aborted();
		}
		fd_set rfds;
		struct timeval tv;
		tv.tv_sec = WaitMicroseconds / 1000000;
		tv.tv_usec = WaitMicroseconds % 1000000;
		FD_ZERO(&rfds);
		FD_SET(Input, &rfds);

		int retval = select(Input + 1, &rfds, nullptr, nullptr, &tv);
		if (retval == -1)
		{
			// Probably an interrupted wait: try again.
		}
		else if (retval == 0)
		{
			if (timer_callback(userdata))
			{
				fputc('\n', Output);
				return true;
			}
		}
		else
		{
			char k;
			if (read(Input, &k, 1) == 1)
			{
				if (k == 'q' || k == 'Q')
				{
					return Aborted();
				}
			}
			else
			{
				// The input has ended (a closed pipe or terminal) and will stay readable: no key
				// can come any more, so stop watching it and only wait.
				return NetLoopWithoutInput(timer_callback, userdata);
			}
		}
	}
}

bool FTTYStartupScreen::NetLoopWithoutInput(bool (*timer_callback)(void *), void *userdata)
{
	for (;;)
	{
		if (QuitRequested())
		{
			return Aborted();
		}
		struct timeval tv;
		tv.tv_sec = WaitMicroseconds / 1000000;
		tv.tv_usec = WaitMicroseconds % 1000000;
		if (select(0, nullptr, nullptr, nullptr, &tv) == 0 && timer_callback(userdata))
		{
			fputc('\n', Output);
			return true;
		}
	}
}

void ST_Entolm(int status)
{
	I_ShutdownJoysticks();
	exit(status);
}
