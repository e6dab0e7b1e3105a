// Writes the test game's IWAD to the file named on the command line. The build runs it.
#include <stdio.h>

#include <string>

#include "support/testgame.h"

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		fprintf(stderr, "usage: maketestgame <output.wad>\n");
		return 2;
	}
	std::string image = testsupport::BuildTestGame();
	std::string temp = std::string(argv[1]) + ".tmp";
	FILE *f = fopen(temp.c_str(), "wb");
	if (f == nullptr)
	{
		perror(temp.c_str());
		return 1;
	}
	bool ok = fwrite(image.data(), 1, image.size(), f) == image.size();
	ok = fclose(f) == 0 && ok;
	if (!ok || rename(temp.c_str(), argv[1]) != 0)
	{
		perror(argv[1]);
		remove(temp.c_str());
		return 1;
	}
	return 0;
}
