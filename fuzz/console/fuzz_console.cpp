// Feeds arbitrary bytes to the console's readers of command text: typed command lines, command
// files, aliases (their text and the parameters substituted into it) and the start-up command
// line with its response files and +commands. Everything runs as command text from outside data
// does, so commands that write or delete files, change archived settings or run other files are
// refused and the fuzzer cannot reach the disk through them; the commands that quit are refused
// too. Bad text must be refused or run, never crash, hang or recurse without end.
//
// The first byte picks what the rest is: 0 a typed line, 1 a command file, 2 an alias's text
// (the alias is then run with a few arguments), 3 a response file named on the command line
// (its +commands are then run).

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include <string>

#include "c_dispatch.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "dobject.h"
#include "m_argv.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	static bool initialized = false;
	if (!initialized)
	{
		fuzz::QuietConsole();
		// Commands run at once instead of waiting for the end of start-up.
		gamestate = GS_FULLCONSOLE;
		// Quitting ends the process, which the fuzzer would take for a crash: here the two
		// commands that quit are refused like the commands that reach the disk.
		for (const char *name : { "quit", "exit" })
		{
			if (FConsoleCommand *command = FConsoleCommand::FindByName(name)) command->m_Unsafe = true;
		}
		initialized = true;
	}
	fuzz::Input in(data, size);
	const uint8_t mode = in.Byte() & 3;
	const std::string text = in.Rest();

	FUnsafeExecutionScope outside;
	try
	{
		switch (mode)
		{
		case 0:
			AddCommandString(text.c_str());
			break;

		case 1:
		{
			std::string path = fuzz::WriteScratchFile("commands.cfg", text.data(), text.size());
			C_ExecFile(path.c_str());
			break;
		}

		case 2:
			C_SetAlias("fuzzalias", text.c_str());
			AddCommandString("fuzzalias one \"two words\" 3");
			C_ClearAliases();
			break;

		case 3:
		{
			std::string path = fuzz::WriteScratchFile("response.txt", text.data(), text.size());
			FString at = FString("@") + path.c_str();
			FString argv[] = { "tarvel", "-skill", at, "+echo", "end" };
			Args = new DArgs(5, argv);
			// Let go of the arguments and the list also when an error ends the commands.
			struct Cleanup
			{
				~Cleanup()
				{
					Args->Destroy();
					Args = nullptr;
				}
			} cleanup;
			M_FindResponseFile();
			std::unique_ptr<FExecList> exec(C_ParseCmdLineParams(nullptr));
			if (exec != nullptr)
			{
				exec->ExecCommands();
			}
			break;
		}
		}
	}
	catch (CRecoverableError &)
	{
	}
	C_ClearAliases();
	GC::FullGC();
	return 0;
}
