// Process entry of the engine on POSIX systems.
// For now the engine has no main loop of its own: the process starts and exits cleanly.

#include <clocale>
#include <cstdio>

int main(int argc, char **argv)
{
	(void)argc;
	(void)argv;
	// Text and number conversions everywhere assume the "C" locale.
	setlocale(LC_ALL, "C");
	return 0;
}
