// Opening a file by name through the search folders, as a lump or from disk.

#include "w_pathexpander.h"
#include "cmdlib.h"
#include "m_specialpaths.h"
#include "w_wad.h"

//==========================================================================
//
// PathExpander
//
//==========================================================================

void PathExpander::addToPathlist(const char *s)
{
	FString copy = s;
	FixPathSeperator(copy);
	PathList.Push(copy);
}

void PathExpander::clearPathlist()
{
	PathList.Clear();
}

FileReader *PathExpander::openFileReader(const char *name, int *plumpnum)
{
	if (name == nullptr || name[0] == 0)
	{
		return nullptr;
	}
	FString current_filename = name;
	FixPathSeperator(current_filename);

	if (openmode != OM_FILE)
	{
		int lumpnum = Wads.CheckNumForFullName(current_filename.GetChars());
		if (openmode == OM_LUMP)
		{
			for (unsigned i = PathList.Size(); lumpnum < 0 && i-- > 0; )
			{
				FString path = JoinPath(PathList[i], current_filename.GetChars());
				lumpnum = Wads.CheckNumForFullName(path.GetChars());
			}
		}
		if (lumpnum >= 0)
		{
			if (plumpnum != nullptr) *plumpnum = lumpnum;
			return Wads.ReopenLumpNum(lumpnum);
		}
		if (openmode == OM_LUMP)
		{
			return nullptr;
		}
	}

	if (plumpnum != nullptr) *plumpnum = -1;

	FileReader *fp = new FileReader;
	if (fp->Open(current_filename.GetChars()))
	{
		return fp;
	}
	// Folders are searched with the name as opened: a configuration written with backslashes
	// names the same file under every folder.
	if (current_filename[0] != '/')
	{
		for (unsigned i = PathList.Size(); i-- > 0; )
		{
			FString path = JoinPath(PathList[i], current_filename.GetChars());
			if (fp->Open(path.GetChars()))
			{
				return fp;
			}
		}
	}
	delete fp;
	return nullptr;
}
