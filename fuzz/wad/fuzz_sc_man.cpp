// Feeds arbitrary bytes to the script tokenizer as a text in memory. The first byte picks the
// reading mix (string or token reads, C mode, escapes, numbers, push-back and saved positions);
// bad text must end in a script error, never a crash, hang or read past the text.

#include <stddef.h>
#include <stdint.h>
#include "engineerrors.h"
#include "sc_man.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	if (size == 0)
	{
		return 0;
	}
	const uint8_t mode = data[0];
	FScanner sc;
	sc.OpenMem("fuzz", (const char *)data + 1, int(size - 1));
	sc.SetCMode((mode & 1) != 0);
	sc.SetEscape((mode & 2) == 0);

	try
	{
		for (unsigned step = 0; ; ++step)
		{
			bool more;
			switch (((mode >> 2) + step) % 7)
			{
			case 0: more = sc.GetString(); break;
			case 1: more = sc.GetToken(); break;
			case 2: more = sc.CheckNumber() || sc.GetString(); break;
			case 3: more = sc.CheckFloat() || sc.GetToken(); break;
			case 4: more = sc.CheckValue(true) || sc.GetToken(); break;
			case 5:
			{
				FScanner::SavedPos pos = sc.SavePos();
				more = sc.GetToken();
				if (more && (step & 8) != 0)
				{
					sc.RestorePos(pos);
					more = sc.GetString();
				}
				break;
			}
			default:
				more = sc.GetString();
				if (more && (step & 3) == 0)
				{
					sc.UnGet();
					more = sc.GetToken();
				}
				break;
			}
			if (!more)
			{
				break;
			}
			FScanner copy(sc);
			(void)FScanner::TokenName(sc.TokenType, sc.TokenText);
		}
	}
	catch (CRecoverableError &)
	{
	}
	return 0;
}
